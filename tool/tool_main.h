// One run of QuillmereTool: reads its command line, does the one verb, and
// returns the exit code (0 done, 1 refused or failed, 2 wrong call).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tool/common/tool_system.h"

namespace quillmere {

int RunTool(ToolSystem& tool, Platform& os, std::string_view rawCommandLine) noexcept;

}  // namespace quillmere
