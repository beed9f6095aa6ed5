#include "tool/tool_main.h"

#include <exception>

#include "platform/errors.h"
#include "startup/link_plan.h"
#include "tool/common/report.h"
#include "tool/common/tool_command_line.h"

#ifndef QUILLMERE_VERSION
#define QUILLMERE_VERSION "0.0.0"
#endif

namespace quillmere {
namespace {

ToolExit RunRequest(ToolSystem& tool, Platform& os, const ToolRequest& request) {
  switch (request.kind) {
    case ToolRequest::kCommand:
      return request.command->run(tool, os, request.words);
    case ToolRequest::kHelp:
      tool.console.Write(ToolHelp(request.command));
      return ToolExit::kDone;
    case ToolRequest::kVersion:
      tool.console.Write(std::string("QuillmereTool ") + QUILLMERE_VERSION + "\n");
      return ToolExit::kDone;
    case ToolRequest::kWrong:
      break;
  }
  return RefuseCall(tool, request.command, request.error);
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
    return static_cast<int>(RunRequest(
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
