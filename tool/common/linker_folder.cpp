#include "tool/common/linker_folder.h"

#include <vector>

#include "paths/paths.h"
#include "platform/errors.h"
#include "tool/common/report.h"
#include "tool/installer/installer.h"

namespace quillmere {
namespace {

constexpr const char* kLastLinkWhy = "The folder of the LINK.EXE that ran the last link";
constexpr const char* kRegistryWhy = "Visual Basic's folder, as its setup recorded it";
constexpr const char* kSetupWhy = "The folder that Quillmere's setup installed into";
constexpr const char* kToolWhy = "This tool's folder, where Quillmere is installed";
constexpr const char* kExampleFolder = "\"C:\\Program Files\\Microsoft Visual Studio\\VB98\"";

// How the command is typed with the folder named.
std::string Example(const ToolCommand& command) {
  const std::string typed = std::string("QuillmereTool ") + command.name;
  if (command.folder == FolderRule::kPlanned)
    return typed + " --linker-dir " + kExampleFolder + " -- LINKER COMMAND LINE";
  return typed + " " + kExampleFolder;
}

// `looked`: what was looked at, each with why it was not taken.
std::optional<LinkerFolder> NoneFound(ToolSystem& tool, const ToolCommand& command,
                                      const std::vector<std::string>& looked) {
  std::string text = command.folder == FolderRule::kInstall
                         ? "no folder was named, and "
                         : "no folder was named, and none that holds Quillmere was found: ";
  for (size_t i = 0; i < looked.size(); ++i) text += (i == 0 ? "" : "; ") + looked[i];
  ReportError(tool,
              text + ".\nName the folder that holds LINK.EXE, for example:\n  " + Example(command));
  return std::nullopt;
}

std::string RegistryNamesNone() {
  return std::string("the registry names no Visual Basic folder (HKLM\\") + kEnvironmentKey +
         ", value ProductDir)";
}

// install: the environment's folder, whatever is in it; else Quillmere's.
std::optional<LinkerFolder> InstallFolder(ToolSystem& tool, const ToolCommand& command) {
  if (std::optional<std::string> registry = tool.registry.EnvironmentFolder())
    return LinkerFolder{*registry, kRegistryWhy};
  if (std::optional<std::string> setup = tool.registry.SetupFolder())
    return LinkerFolder{*setup, kSetupWhy};
  return NoneFound(tool, command, {RegistryNamesNone()});
}

// The folder of `path` without the backslash behind it (but a root's).
std::string FolderOf(Platform& os, const std::string& path) {
  std::string folder = DirectoryPart(os, path);
  if (folder.size() > 3 && os.locale.AnsiCodePage().EndsWith(folder, '\\')) folder.pop_back();
  return folder;
}

}  // namespace

std::string FolderLine(const LinkerFolder& folder) {
  // An empty `why` gives no line at all, so a caller can write the result without asking how the
  // folder was found.
  return folder.why.empty() ? "" : folder.why + ": " + folder.path + "\n";
}

std::optional<LinkerFolder> FindLinkerFolder(ToolSystem& tool, Platform& os,
                                             const ToolCommand& command, const std::string& named,
                                             const std::string& lastLinkProgram) {
  if (!named.empty()) return LinkerFolder{named, {}};
  if (!lastLinkProgram.empty()) return LinkerFolder{FolderOf(os, lastLinkProgram), kLastLinkWhy};
  if (command.folder == FolderRule::kInstall) return InstallFolder(tool, command);
  const CodePage& cp = os.locale.AnsiCodePage();
  std::vector<std::string> looked;
  const std::optional<std::string> registry = tool.registry.EnvironmentFolder();
  if (registry && HoldsQuillmere(os.files, cp, *registry))
    return LinkerFolder{*registry, kRegistryWhy};
  looked.push_back(registry ? "Visual Basic's folder, as its setup recorded it, " + *registry +
                                  ", holds no Quillmere"
                            : RegistryNamesNone());
  const std::optional<std::string> setup = tool.registry.SetupFolder();
  if (setup && HoldsQuillmere(os.files, cp, *setup)) return LinkerFolder{*setup, kSetupWhy};
  looked.push_back(setup ? "the folder that Quillmere's setup installed into, " + *setup +
                               ", holds it no longer"
                         : "no install by Quillmere's setup is recorded");
  const std::string own = FolderOf(os, os.places.ExecutablePath());
  if (HoldsQuillmere(os.files, cp, own)) return LinkerFolder{own, kToolWhy};
  looked.push_back("this tool's folder, " + own + ", holds none");
  // What status and uninstall say of the environment's folder is worth
  // knowing even when Quillmere is not there.
  if (registry && command.folder == FolderRule::kInstalled)
    return LinkerFolder{*registry, kRegistryWhy};
  return NoneFound(tool, command, looked);
}

ToolExit NotAFolder(ToolSystem& tool, const std::string& path) {
  return Fail(tool, ToolExit::kWrongCall, path + " is not a folder.");
}

std::optional<std::string> FolderFor(ToolSystem& tool, Platform& os, const ToolCommand& command,
                                     const std::string& named, bool json,
                                     const std::string& lastLinkProgram) {
  const std::optional<LinkerFolder> folder =
      FindLinkerFolder(tool, os, command, named, lastLinkProgram);
  if (!folder) return std::nullopt;
  if (json) {
    tool.console.WriteError(FolderLine(*folder));
  } else {
    tool.console.Write(FolderLine(*folder));
  }
  const Result<std::string> full = os.places.FullPathName(folder->path);
  if (!full.ok) RaiseWin32Error(os, full.error);
  if (!os.files.IsDirectory(full.value)) {
    NotAFolder(tool, folder->path);
    return std::nullopt;
  }
  // A link planned there needs the folder whole; the other commands name it
  // as it was given.
  return command.folder == FolderRule::kPlanned ? full.value : folder->path;
}

}  // namespace quillmere
