// `QuillmereTool check`: the findings of a Quillmere.inf, or of the one a
// link with a given command line uses, one a line, then a summary.
#pragma once

#include "platform/platform.h"
#include "tool/tool_command_line.h"
#include "tool/tool_system.h"

namespace quillmere {

// Exit code 0 without findings, 1 with findings, 2 when the file (or the line
// file) cannot be read.
int RunCheck(ToolSystem& sys, Platform& os, const ToolCall& call);

}  // namespace quillmere
