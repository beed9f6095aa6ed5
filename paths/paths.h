// The path functions: absolute paths, their directory and file-name parts, and
// failures of the operating system raised as application errors (AppException).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quillmere {

std::string AddBackslash(const std::string& path);
std::string DirectoryPart(Platform& os, const std::string& path);

// Both halves of the absolute form of `path` from one resolution: the
// directory with its trailing backslash, and the file name. Empty for an
// empty path.
struct PathParts {
  std::string directory;
  std::string fileName;
};
PathParts SplitIntoParts(Platform& os, const std::string& path);

// The three positions of an absolute path, 1-based: where the file name
// starts, where its extension starts (its last dot, or one past the end), and
// where the root ends (0 when the path has no root of a known form).
struct PathPositions {
  int32_t nameStart = 0;
  int32_t extensionStart = 0;
  int32_t rootEnd = 0;
};

// The absolute form of `path` and its positions; raises when the system
// cannot resolve it or the result cannot be split.
std::string FullPath(Platform& os, const std::string& path, PathPositions& positions);
PathPositions SplitPath(Platform& os, const std::string& fullPath);

[[noreturn]] void RaiseWin32Error(Platform& os, uint32_t code);

}  // namespace quillmere
