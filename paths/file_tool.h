// FileTool: absolute paths, their directory and file-name parts, and failures
// of the operating system raised as application errors (AppException).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quillmere {

std::string AddBackslash(const std::string& sPath);
std::string FileNamePart(Platform& os, const std::string& sPath);
std::string DirectoryPart(Platform& os, const std::string& sPath);

// Both halves of the absolute form of `sPath` from one resolution: the
// directory with its trailing backslash, and the file name. Empty for an
// empty path.
struct PathParts {
  std::string directory;
  std::string fileName;
};
PathParts SplitIntoParts(Platform& os, const std::string& sPath);

// Positions are 1-based; a position that is not set keeps the caller's value.
std::string FullPath(Platform& os, const std::string& sPath, int32_t& lNameStart, int32_t& lExtPos,
                     int32_t& lRootEnd);
void SplitPath(Platform& os, const std::string& sFullPath, int32_t& lNameStart, int32_t& lRootEnd,
               int32_t& lExtPos);

[[noreturn]] void RaiseWin32Error(Platform& os, int32_t lCode);
std::string Win32ErrorText(Platform& os, int32_t lCode);

// The program's own directory (with a trailing backslash) and its file name
// without the extension, taken from its executable path.
std::string ExecutableDirectory(Platform& os);
std::string ExecutableBaseName(Platform& os);

}  // namespace quillmere
