// How QuillmereTool ends and reports: one set of exit codes for every
// command, and one way to write a failure and the system's words for a code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tool/common/tool_system.h"

namespace quillmere {

// The exit code of every command. The same condition ends with the same code
// in each: a call the tool cannot carry out as given (an unknown command or
// option, a missing value, a folder or file named that is not there, no
// folder to take) is kWrongCall; what the tool tried and could not do, or
// found wrong, is kFailed.
enum class ToolExit : int {
  kDone = 0,       // done, or nothing to do; status: links there work; check: no error
  kFailed = 1,     // refused or failed, nothing changed; status: links there fail; check: an error
  kWrongCall = 2,  // the call is wrong, or names what is not there
};

// Writes "QuillmereTool: TEXT" and a line end on standard error.
void ReportError(ToolSystem& tool, std::string_view text);

// Reports `text` as ReportError does and gives `code` back, to end with.
ToolExit Fail(ToolSystem& tool, ToolExit code, std::string_view text);

// (The system's words for a code alone are SystemWords, platform/platform.h.)
// "error 5: Access is denied." (or "error 5" without words), for a failure in
// parentheses.
std::string SystemError(Platform& os, uint32_t code);

}  // namespace quillmere
