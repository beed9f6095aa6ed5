#include "tool/tool_main.h"

#include <exception>
#include <optional>

#include "paths/paths.h"
#include "platform/errors.h"
#include "startup/link_plan.h"
#include "startup/link_record.h"
#include "tool/check/check.h"
#include "tool/common/linker_folder.h"
#include "tool/common/report.h"
#include "tool/common/tool_command_line.h"
#include "tool/exports/exports.h"
#include "tool/installer/installer.h"
#include "tool/last/last.h"
#include "tool/path/path_entry.h"
#include "tool/preview/preview.h"

#ifndef QUILLMERE_VERSION
#define QUILLMERE_VERSION "0.0.0"
#endif

namespace quillmere {
namespace {

// A folder named (or found) that is none: the call cannot be carried out.
ToolExit NotAFolder(ToolSystem& tool, const std::string& path) {
  return Fail(tool, ToolExit::kWrongCall, path + " is not a folder.");
}

// The line preview and check take, the folder a link with it runs in (empty:
// the tool's own current folder), and for the last link the LINK.EXE that
// ran it.
struct LineInput {
  std::string line;
  std::string currentDirectory;
  std::string lastLinkProgram;
};

std::optional<LineInput> LastLinkLine(ToolSystem& tool, Platform& os) {
  const std::optional<LinkRecord> last = LastRecord(tool, os);
  if (!last) return std::nullopt;
  return LineInput{os.locale.Utf8ToAnsi(last->received), os.locale.Utf8ToAnsi(last->directory),
                   os.locale.Utf8ToAnsi(last->program)};
}

// The line of a file, without the line end behind it.
std::optional<LineInput> LineOfFile(ToolSystem& tool, Platform& os, const std::string& path) {
  FileContent text = os.files.ReadWholeFile(path);
  if (!text.result.ok) {
    ReportError(tool, "cannot read the line file " + path + " (" +
                          SystemError(os, text.result.error) + ").");
    return std::nullopt;
  }
  std::string& line = text.bytes;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return LineInput{std::move(line), {}, {}};
}

// Nothing when the line cannot be had (reported): a wrong call.
std::optional<LineInput> LineOf(ToolSystem& tool, Platform& os, const ToolCall& call) {
  switch (call.lineSource) {
    case LineSource::kLastLink:
      return LastLinkLine(tool, os);
    case LineSource::kFile:
      return LineOfFile(tool, os, call.lineFile);
    default:
      return LineInput{call.linkerLine, {}, {}};
  }
}

// The folder of LINK.EXE a command answers for, named or found, said when
// found (on standard output, or on standard error where the output is JSON),
// and made absolute; nothing when there is none or it is no folder
// (reported): a wrong call.
std::optional<std::string> FolderFor(ToolSystem& tool, Platform& os, const ToolCall& call,
                                     const std::string& named,
                                     const std::string& lastLinkProgram = {}) {
  const ToolVerb verb = call.verb;
  const std::optional<LinkerFolder> folder =
      FindLinkerFolder(tool, os, verb, named, lastLinkProgram);
  if (!folder) return std::nullopt;
  if (call.json) {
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
  // preview and check plan a link there, which needs the folder whole; the
  // other commands name it as it was given.
  return verb == ToolVerb::kPreview || verb == ToolVerb::kCheck ? full.value : folder->path;
}

// A link that would be refused is previewed, then refused as the link would
// refuse it.
ToolExit RunPreview(ToolSystem& tool, Platform& os, const ToolCall& call) {
  const std::optional<LineInput> input = LineOf(tool, os, call);
  if (!input) return ToolExit::kWrongCall;
  const std::optional<std::string> folder =
      FolderFor(tool, os, call, call.linkerDir, input->lastLinkProgram);
  if (!folder) return ToolExit::kWrongCall;
  const PreviewReport report = Preview(os, tool, *folder, input->line, input->currentDirectory);
  tool.console.Write(FormatPreview(report));
  if (!report.refusal) return ToolExit::kDone;
  ReportRefusal(tool, *report.refusal);
  return ToolExit::kFailed;
}

// check: the file alone, or the one a link with the line uses.
ToolExit RunCheck(ToolSystem& tool, Platform& os, const ToolCall& call) {
  const CheckOptions options{call.json, call.warningsAsErrors};
  if (call.lineSource == LineSource::kNone) return CheckFile(tool, os, call.file, options);
  const std::optional<LineInput> input = LineOf(tool, os, call);
  if (!input) return ToolExit::kWrongCall;
  const std::optional<std::string> folder =
      FolderFor(tool, os, call, call.linkerDir, input->lastLinkProgram);
  if (!folder) return ToolExit::kWrongCall;
  return CheckLine(tool, os, *folder, input->line, input->currentDirectory, options);
}

// install, uninstall or status, in the folder named or found.
ToolExit RunFolderVerb(ToolSystem& tool, Platform& os, const ToolCall& call) {
  const std::optional<std::string> dir = FolderFor(tool, os, call, call.dir);
  if (!dir) return ToolExit::kWrongCall;
  switch (call.verb) {
    case ToolVerb::kInstall:
      return Install(tool, os, ExecutableDirectory(os), *dir);
    case ToolVerb::kUninstall:
      return Uninstall(tool, os, *dir);
    default:
      return Status(tool, os, *dir);
  }
}

// path add|remove: the folder made absolute; only a folder that is there is
// added, while an entry whose folder is gone can still be taken out.
ToolExit RunPathCall(ToolSystem& tool, Platform& os, const ToolCall& call) {
  const Result<std::string> full = os.places.FullPathName(call.dir);
  if (!full.ok) RaiseWin32Error(os, full.error);
  const std::string& folder = full.value;
  if (call.verb == ToolVerb::kPathRemove) return RemoveFromPath(tool, os, folder);
  if (!os.files.IsDirectory(folder)) return NotAFolder(tool, folder);
  return AddToPath(tool, os, folder);
}

ToolExit RunCall(ToolSystem& tool, Platform& os, const ToolCall& call) {
  switch (call.verb) {
    case ToolVerb::kHelp:
      tool.console.Write(ToolHelp(call.helpOn));
      return ToolExit::kDone;
    case ToolVerb::kVersion:
      tool.console.Write(std::string("QuillmereTool ") + QUILLMERE_VERSION + "\n");
      return ToolExit::kDone;
    case ToolVerb::kPreview:
      return RunPreview(tool, os, call);
    case ToolVerb::kInstall:
    case ToolVerb::kUninstall:
    case ToolVerb::kStatus:
      return RunFolderVerb(tool, os, call);
    case ToolVerb::kLast:
      return ShowLast(tool, os, call);
    case ToolVerb::kCheck:
      return RunCheck(tool, os, call);
    case ToolVerb::kPathAdd:
    case ToolVerb::kPathRemove:
      return RunPathCall(tool, os, call);
    case ToolVerb::kExports:
      return ShowExports(tool, os, call);
    case ToolVerb::kBad:
      break;
  }
  ReportError(tool, call.error);
  tool.console.WriteError(WrongCallHelp(call.helpOn));
  return ToolExit::kWrongCall;
}

std::string UnexpectedFailure(const std::string& what) {
  return "stopped on an unexpected failure (" + what +
         "). What was done before it is kept; 'QuillmereTool status DIR' shows the state of a "
         "folder.";
}

int ReportFailure(ToolSystem& tool, const std::string& text) noexcept {
  try {
    ReportError(tool, text);
  } catch (...) {
    // Nothing is left to report with; the exit code still tells the failure.
  }
  return static_cast<int>(ToolExit::kFailed);
}

}  // namespace

int RunTool(ToolSystem& tool, Platform& os, std::string_view rawCommandLine) noexcept {
  try {
    return static_cast<int>(RunCall(
        tool, os, ParseToolCall(os.locale.AnsiCodePage(), CommandLineTail(rawCommandLine))));
  } catch (const AppException& e) {
    return ReportFailure(tool, e.error().description);
  } catch (const std::exception& e) {
    return ReportFailure(tool, UnexpectedFailure(e.what()));
  } catch (...) {
    return ReportFailure(tool, UnexpectedFailure("of an unknown kind"));
  }
}

}  // namespace quillmere
