// The Platform over the real Win32 API (Windows builds only).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace quillmere {

std::unique_ptr<Platform> MakeWin32Platform();

}  // namespace quillmere
