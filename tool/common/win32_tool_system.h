// The tool's console and registry over the real Win32 API (Windows builds only).
#pragma once

#include <memory>

#include "tool/common/tool_system.h"

namespace quillmere {

std::unique_ptr<ToolSystem> MakeWin32ToolSystem();

}  // namespace quillmere
