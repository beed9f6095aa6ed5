// `exports`: the functions that object files define for others to use, by
// the name a caller (a Visual Basic Declare, an [Exports] entry) writes, the
// object's own name and the bytes of arguments the name tells; for the
// objects of the last link, or the files named. `--def` prints a ready .def
// file of them, `--json` one object per function.
#pragma once

#include "platform/platform.h"
#include "tool/common/report.h"
#include "tool/common/tool_command_line.h"
#include "tool/common/tool_system.h"

namespace quillmere {

ToolExit ShowExports(ToolSystem& tool, Platform& os, const ToolCall& call);

}  // namespace quillmere
