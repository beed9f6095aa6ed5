#include "paths/paths.h"

#include <cstddef>
#include <optional>

#include "platform/errors.h"
#include "platform/text.h"

namespace quillmere {
namespace {

constexpr char kInvalidArgumentText[] = "Invalid procedure call or argument";

int32_t Position(std::size_t index) { return static_cast<int32_t>(index + 1); }

// The path cannot be cut: no root we know and no backslash at all. This is the
// runtime's own failure, not the system's.
[[noreturn]] void RaiseInvalidArgument() {
  throw AppException(AppError{kErrInvalidArgument, kInvalidArgumentText});
}

// The end of the root of `p` (not empty), or 0 when the path has no root of
// a form we know.
int32_t RootEnd(Platform& os, const std::string& p) {
  const auto c = static_cast<unsigned char>(Upper(p.substr(0, 1))[0]);
  if (c > 'Z') {
    if (p.compare(0, 2, "\\\\") != 0) RaiseWin32Error(os, kWin32BadPathname);
    std::size_t serverEnd = p.find('\\', 2);
    if (serverEnd == std::string::npos) return 0;
    std::size_t shareEnd = p.find('\\', serverEnd + 1);
    return shareEnd == std::string::npos ? 0 : Position(shareEnd);
  }
  if (c >= 'A' && p.compare(1, 2, ":\\") == 0) return 3;
  return 0;
}

}  // namespace

std::string AddBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path;
  return path + '\\';
}

std::string DirectoryPart(Platform& os, const std::string& path) {
  return SplitIntoParts(os, path).directory;
}

PathParts SplitIntoParts(Platform& os, const std::string& path) {
  if (path.empty()) return {};
  PathPositions positions;
  std::string full = FullPath(os, path, positions);
  const auto nameStart = static_cast<std::size_t>(positions.nameStart - 1);
  return {full.substr(0, nameStart), full.substr(nameStart)};
}

// The platform resolves paths of any length, so a path beyond the classic
// 260-character buffer is split whole instead of being cut short.
std::string FullPath(Platform& os, const std::string& path, PathPositions& positions) {
  if (path.empty()) return {};
  uint32_t error = 0;
  std::optional<std::string> full = os.FullPathName(path, error);
  if (!full) RaiseWin32Error(os, error);
  positions = SplitPath(os, *full);
  return *full;
}

PathPositions SplitPath(Platform& os, const std::string& fullPath) {
  if (fullPath.empty()) RaiseInvalidArgument();
  PathPositions positions;
  positions.rootEnd = RootEnd(os, fullPath);
  const int32_t length = static_cast<int32_t>(fullPath.size());
  positions.extensionStart = length + 1;
  // Backwards from the end to the root: the first dot met is the last dot of
  // the name, and the first backslash met ends the directory part.
  bool dotSeen = false;
  for (int32_t i = length; i >= positions.rootEnd; --i) {
    // Position 0 lies before the path: the scan ran out of backslashes.
    if (i < 1) RaiseInvalidArgument();
    const char ch = fullPath[static_cast<std::size_t>(i - 1)];
    if (!dotSeen && ch == '.') {
      positions.extensionStart = i;
      dotSeen = true;
    }
    if (ch == '\\') {
      positions.nameStart = i + 1;
      return positions;
    }
  }
  RaiseInvalidArgument();  // a root always ends in a backslash: not reached
}

void RaiseWin32Error(Platform& os, uint32_t code) {
  // Wraps around like the signed 32-bit sum it stands for.
  const auto number = static_cast<int32_t>(code + static_cast<uint32_t>(kErrWin32Base));
  throw AppException(AppError{number, os.SystemMessage(code)});
}

}  // namespace quillmere
