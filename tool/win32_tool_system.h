// The ToolSystem over the real Win32 API (Windows builds only).
#pragma once

#include <memory>

#include "platform/code_page.h"
#include "tool/tool_system.h"

namespace quillmere {

// `cp` is the ANSI code page of the paths it is given.
std::unique_ptr<ToolSystem> MakeWin32ToolSystem(const CodePage& cp);

}  // namespace quillmere
