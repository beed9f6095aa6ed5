// The path functions: absolute paths, their directory and file-name parts, and
// failures of the operating system raised as application errors (AppException).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillmere {

// `path` with a backslash at its end; a second byte 0x5C of a double-byte
// character is no backslash.
std::string AddBackslash(const CodePage& cp, const std::string& path);
std::string DirectoryPart(Platform& os, const std::string& path);

// Both halves of the absolute form of `path` from one resolution: the
// directory with its trailing backslash, and the file name. Empty for an
// empty path.
struct PathParts {
  std::string directory;
  std::string fileName;
};
PathParts SplitIntoParts(Platform& os, const std::string& path);

// SplitIntoParts for many paths, most of them in a few folders: the folder of
// each is resolved once. A path whose file name the system takes as written
// (plain ASCII, no dot or blank at its end, no ":" or wildcard, not "." or
// "..", not a device name such as NUL) is the folder of the first path of the
// same folder as written, followed by that name; any other is resolved alone.
// The parts are views into `path` or into the splitter, valid until its next
// call. Nothing for a path that SplitIntoParts would raise for (a token that
// is no path): the splitter never raises.
class PathSplitter {
 public:
  explicit PathSplitter(Platform& os);

  struct Parts {
    std::string_view directory;  // with its trailing backslash
    std::string_view fileName;
  };
  std::optional<Parts> Split(const std::string& path);

 private:
  Platform& os_;
  const CodePage cp_;
  std::string writtenFolder_;  // the folder of the last plain name, as written
  std::string folder_;         // ... resolved
  PathParts alone_;            // the last path resolved alone
};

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
