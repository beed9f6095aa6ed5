#include "tool/tool_main.h"

#include <exception>
#include <optional>

#include "paths/paths.h"
#include "platform/errors.h"
#include "startup/link_plan.h"
#include "startup/link_record.h"
#include "tool/check.h"
#include "tool/installer.h"
#include "tool/last.h"
#include "tool/path_entry.h"
#include "tool/preview.h"
#include "tool/report.h"
#include "tool/tool_command_line.h"

#ifndef QUILLMERE_VERSION
#define QUILLMERE_VERSION "0.0.0"
#endif

namespace quillmere {
namespace {

constexpr const char* kHelp =
    "Commands (in any case; DIR is the folder of the environment's LINK.EXE):\n"
    "  preview [--linker-dir DIR] -- LINKER COMMAND LINE\n"
    "      Shows what LINK.EXE would do with the command line if it lived in DIR\n"
    "      (default: the folder of this tool): the settings, the passes that changed\n"
    "      the line, the command line the real linker receives and the arguments\n"
    "      it reads. It shows no dialog, copies nothing and starts nothing. Where\n"
    "      the link would be refused, it says why, as the link would, and exits 1.\n"
    "  preview [--linker-dir DIR] --last\n"
    "      The same for the line of the last link, from the folder it ran in and,\n"
    "      without --linker-dir, for the LINK.EXE that ran it.\n"
    "  preview [--linker-dir DIR] --line-file FILE\n"
    "      The same for the line that FILE holds.\n"
    "  check [FILE]\n"
    "      Reads FILE (default: Quillmere.inf in the current folder) as a link reads\n"
    "      it and reports each rule or setting that does not do what it seems to,\n"
    "      as FILE(LINE): warning QM1001: text (error: every link fails).\n"
    "  check [--linker-dir DIR] -- LINKER COMMAND LINE\n"
    "  check [--linker-dir DIR] --last | --line-file FILE\n"
    "      Also says which Quillmere.inf a link with that line uses, the places\n"
    "      looked in, and each rule that matches nothing in the line.\n"
    "  install [DIR]\n"
    "      Moves the real linker DIR\\LINK.EXE aside as DIR\\LINK0.EXE and puts the\n"
    "      Quillmere.exe beside this tool in its place; over another version or\n"
    "      build of Quillmere it puts this one in its place. It finishes what an\n"
    "      interrupted install or uninstall left.\n"
    "  uninstall [DIR]\n"
    "      Puts the real linker back as DIR\\LINK.EXE and removes Quillmere.\n"
    "  status [DIR]\n"
    "      Says what LINK.EXE and LINK0.EXE are (32- or 64-bit), whether Quillmere\n"
    "      is installed and links there work, what to run when they do not, and\n"
    "      whether a Quillmere.inf lies beside it, and whether links keep their\n"
    "      record for this user.\n"
    "      Without DIR, these three take the folder that the setup of Visual Basic\n"
    "      recorded in the registry, and say which it is.\n"
    "  last [N] [--json]\n"
    "      Shows the last link (or the last N, newest first) as Quillmere recorded\n"
    "      it: when, where, the Quillmere.inf used and where it was looked for,\n"
    "      what each rule changed, the line the linker received and the outcome.\n"
    "      --json prints one JSON object per link, one per line. Exits with 1,\n"
    "      saying why, when a newer record cannot be read or links are not\n"
    "      recorded now: what is shown may then not be the last link.\n"
    "  last --clear\n"
    "      Empties the record; exits with 1 when a record cannot be removed.\n"
    "  path add DIR | path remove DIR\n"
    "      Puts the folder DIR on the system's PATH, so that command prompts opened\n"
    "      afterwards find QuillmereTool there, or takes that entry off it again,\n"
    "      leaving the rest of the PATH as it was (the setup does both).\n"
    "  help, /?, -?, /help, --help   Shows this text.\n"
    "  /version, --version           Shows the version.\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed (nothing changed), 2 wrong call.\n"
    "status: 0 when links in DIR work, 1 when they fail. check: 0 no findings,\n"
    "1 findings, 2 a wrong call or a file that cannot be read.\n";

// A folder named (or found) that is none: the call cannot be carried out.
ToolExit NotAFolder(ToolSystem& sys, const std::string& path) {
  return Fail(sys, ToolExit::kWrongCall, path + " is not a folder.");
}

// The folder to preview in: --linker-dir made absolute, or the tool's own.
std::string PreviewFolder(Platform& os, const std::string& linkerDir) {
  if (linkerDir.empty()) return ExecutableDirectory(os);
  uint32_t error = 0;
  if (std::optional<std::string> full = os.FullPathName(linkerDir, error)) return *full;
  RaiseWin32Error(os, error);
}

// The line to preview, and the folder it is previewed from (empty: the
// tool's own current folder); nullopt when it cannot be had (reported).
struct PreviewInput {
  std::string line;
  std::string linkerDir;
  std::string currentDirectory;
};

std::optional<PreviewInput> LastLink(ToolSystem& sys, Platform& os, PreviewInput input) {
  const std::optional<LinkRecord> last = LastRecord(sys, os);
  if (!last) return std::nullopt;
  input.line = os.Utf8ToAnsi(last->received);
  input.currentDirectory = os.Utf8ToAnsi(last->directory);
  if (input.linkerDir.empty()) input.linkerDir = DirectoryPart(os, os.Utf8ToAnsi(last->program));
  return input;
}

// The line of a file, without the line end behind it.
std::optional<PreviewInput> LineFile(ToolSystem& sys, Platform& os, PreviewInput input,
                                     const std::string& path) {
  FileContent text = os.ReadWholeFile(path);
  if (!text.result.ok) {
    ReportError(sys, "cannot read the line file " + path + " (" +
                         SystemError(os, text.result.error) + ").");
    return std::nullopt;
  }
  std::string& line = text.bytes;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  input.line = std::move(line);
  return input;
}

std::optional<PreviewInput> PreviewInputOf(ToolSystem& sys, Platform& os, const ToolCall& call) {
  PreviewInput input{call.linkerLine, call.linkerDir, {}};
  if (call.fromLast) return LastLink(sys, os, std::move(input));
  if (!call.lineFile.empty()) return LineFile(sys, os, std::move(input), call.lineFile);
  return input;
}

// A folder that does not exist holds no LINK.EXE: previewing there would show
// a link that can never happen. A link that would be refused is previewed,
// then refused as the link would refuse it.
ToolExit RunPreview(ToolSystem& sys, Platform& os, const ToolCall& call) {
  const std::optional<PreviewInput> input = PreviewInputOf(sys, os, call);
  if (!input) return ToolExit::kWrongCall;
  const std::string folder = PreviewFolder(os, input->linkerDir);
  if (!sys.IsDirectory(folder)) return NotAFolder(sys, folder);
  const PreviewReport report = Preview(os, sys, folder, input->line, input->currentDirectory);
  sys.Write(FormatPreview(report));
  if (!report.refusal) return ToolExit::kDone;
  ReportRefusal(sys, *report.refusal);
  return ToolExit::kFailed;
}

// check: the file alone, or the one a link with the line uses; 2 when the
// line cannot be had or the folder is none.
ToolExit RunCheckCall(ToolSystem& sys, Platform& os, const ToolCall& call) {
  if (call.checkInput == CheckInput::kFile) return CheckFile(sys, os, call.file);
  const std::optional<PreviewInput> input = PreviewInputOf(sys, os, call);
  if (!input) return ToolExit::kWrongCall;
  const std::string folder = PreviewFolder(os, input->linkerDir);
  if (!sys.IsDirectory(folder)) return NotAFolder(sys, folder);
  return CheckLine(sys, os, folder, input->line, input->currentDirectory);
}

const char* VerbName(ToolVerb verb) {
  switch (verb) {
    case ToolVerb::kInstall:
      return "install";
    case ToolVerb::kUninstall:
      return "uninstall";
    default:
      return "status";
  }
}

// The folder named on the command line, or else the one the environment's
// setup recorded; nothing, once the user has been told, when there is neither.
std::optional<std::string> LinkerFolder(ToolSystem& sys, const ToolCall& call) {
  if (!call.dir.empty()) return call.dir;
  if (std::optional<std::string> folder = sys.EnvironmentFolder()) {
    sys.Write("Visual Basic's folder, as its setup recorded it: " + *folder + "\n");
    return folder;
  }
  ReportError(sys, std::string("no folder was named, and the registry names no Visual Basic ") +
                       "folder (HKLM\\" + kEnvironmentKey + ", value ProductDir).\n" +
                       "Name the folder that holds LINK.EXE, for example:\n  QuillmereTool " +
                       VerbName(call.verb) +
                       " \"C:\\Program Files\\Microsoft Visual Studio\\VB98\"");
  return std::nullopt;
}

// install, uninstall or status, in the folder named or found.
ToolExit RunFolderVerb(ToolSystem& sys, Platform& os, const ToolCall& call) {
  const std::optional<std::string> dir = LinkerFolder(sys, call);
  if (!dir) return ToolExit::kWrongCall;
  if (!sys.IsDirectory(*dir)) return NotAFolder(sys, *dir);
  switch (call.verb) {
    case ToolVerb::kInstall:
      return Install(sys, os, ExecutableDirectory(os), *dir);
    case ToolVerb::kUninstall:
      return Uninstall(sys, os, *dir);
    default:
      return Status(sys, os, *dir);
  }
}

// path add|remove: the folder made absolute; only a folder that is there is
// added, while an entry whose folder is gone can still be taken out.
ToolExit RunPathCall(ToolSystem& sys, Platform& os, const ToolCall& call) {
  uint32_t error = 0;
  std::optional<std::string> folder = os.FullPathName(call.dir, error);
  if (!folder) RaiseWin32Error(os, error);
  if (call.verb == ToolVerb::kPathRemove) return RemoveFromPath(sys, os, *folder);
  if (!sys.IsDirectory(*folder)) return NotAFolder(sys, *folder);
  return AddToPath(sys, os, *folder);
}

ToolExit RunCall(ToolSystem& sys, Platform& os, const ToolCall& call) {
  switch (call.verb) {
    case ToolVerb::kHelp:
      sys.Write(ToolUsage() + "\n" + kHelp);
      return ToolExit::kDone;
    case ToolVerb::kVersion:
      sys.Write(std::string("QuillmereTool ") + QUILLMERE_VERSION + "\n");
      return ToolExit::kDone;
    case ToolVerb::kPreview:
      return RunPreview(sys, os, call);
    case ToolVerb::kInstall:
    case ToolVerb::kUninstall:
    case ToolVerb::kStatus:
      return RunFolderVerb(sys, os, call);
    case ToolVerb::kLast:
      return ShowLast(sys, os, call);
    case ToolVerb::kCheck:
      return RunCheckCall(sys, os, call);
    case ToolVerb::kPathAdd:
    case ToolVerb::kPathRemove:
      return RunPathCall(sys, os, call);
    case ToolVerb::kBad:
      break;
  }
  ReportError(sys, call.error);
  sys.WriteError(ToolUsage() + "Try 'QuillmereTool --help' for more.\n");
  return ToolExit::kWrongCall;
}

std::string UnexpectedFailure(const std::string& what) {
  return "stopped on an unexpected failure (" + what +
         "). What was done before it is kept; 'QuillmereTool status DIR' shows the state of a "
         "folder.";
}

int ReportFailure(ToolSystem& sys, const std::string& text) noexcept {
  try {
    ReportError(sys, text);
  } catch (...) {
    // Nothing is left to report with; the exit code still tells the failure.
  }
  return static_cast<int>(ToolExit::kFailed);
}

}  // namespace

std::string ToolUsage() {
  return "Usage: QuillmereTool preview [--linker-dir DIR] -- LINKER COMMAND LINE\n"
         "       QuillmereTool preview [--linker-dir DIR] --last | --line-file FILE\n"
         "       QuillmereTool check [FILE]\n"
         "       QuillmereTool check [--linker-dir DIR] -- LINKER COMMAND LINE | --last | "
         "--line-file FILE\n"
         "       QuillmereTool install|uninstall|status [DIR]\n"
         "       QuillmereTool last [N] [--json] | last --clear\n"
         "       QuillmereTool path add|remove DIR\n"
         "       QuillmereTool help | /version\n";
}

int RunTool(ToolSystem& sys, Platform& os, std::string_view rawCommandLine) noexcept {
  try {
    return static_cast<int>(
        RunCall(sys, os, ParseToolCall(os.AnsiCodePage(), CommandLineTail(rawCommandLine))));
  } catch (const AppException& e) {
    return ReportFailure(sys, e.error().description);
  } catch (const std::exception& e) {
    return ReportFailure(sys, UnexpectedFailure(e.what()));
  } catch (...) {
    return ReportFailure(sys, UnexpectedFailure("of an unknown kind"));
  }
}

}  // namespace quillmere
