#include "paths/paths.h"

#include <cstddef>
#include <optional>

#include "platform/errors.h"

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
int32_t RootEnd(Platform& os, const CodePage& cp, const std::string& p) {
  const auto c = static_cast<unsigned char>(cp.Upper(p.substr(0, 1))[0]);
  if (c > 'Z') {
    if (p.compare(0, 2, "\\\\") != 0) RaiseWin32Error(os, kWin32BadPathname);
    std::size_t serverEnd = cp.Find(p, '\\', 2);
    if (serverEnd == std::string::npos) return 0;
    std::size_t shareEnd = cp.Find(p, '\\', serverEnd + 1);
    return shareEnd == std::string::npos ? 0 : Position(shareEnd);
  }
  if (c >= 'A' && p.compare(1, 2, ":\\") == 0) return 3;
  return 0;
}

}  // namespace

std::string AddBackslash(const CodePage& cp, const std::string& path) {
  if (cp.EndsWith(path, '\\')) return path;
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
  const CodePage cp = os.AnsiCodePage();
  PathPositions positions;
  positions.rootEnd = RootEnd(os, cp, fullPath);
  // The last backslash ends the directory part; a root always ends in one, so
  // only a path without a root can lack it.
  const std::size_t slash = cp.FindLast(fullPath, '\\');
  if (slash == std::string::npos) RaiseInvalidArgument();
  positions.nameStart = Position(slash + 1);
  // The extension starts at the last dot of the name.
  const std::string_view name = std::string_view(fullPath).substr(slash + 1);
  const std::size_t dot = cp.FindLast(name, '.');
  positions.extensionStart =
      dot == std::string_view::npos ? Position(fullPath.size()) : Position(slash + 1 + dot);
  return positions;
}

void RaiseWin32Error(Platform& os, uint32_t code) {
  // Wraps around like the signed 32-bit sum it stands for.
  const auto number = static_cast<int32_t>(code + static_cast<uint32_t>(kErrWin32Base));
  throw AppException(AppError{number, os.SystemMessage(code)});
}

}  // namespace quillmere
