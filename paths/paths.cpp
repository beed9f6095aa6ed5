#include "paths/paths.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "platform/errors.h"

namespace quillmere {
namespace {

constexpr char kInvalidArgumentText[] = "Invalid procedure call or argument";

int32_t Position(std::size_t index) { return static_cast<int32_t>(index + 1); }

// The path cannot be cut: no root we know and no backslash at all. This is the
// runtime's own failure, not the system's.
AppError InvalidArgument() { return AppError{kErrInvalidArgument, kInvalidArgumentText}; }

// The failure of a system call, as the application raises it.
AppError Win32Error(Platform& os, uint32_t code) {
  // Wraps around like the signed 32-bit sum it stands for.
  const auto number = static_cast<int32_t>(code + static_cast<uint32_t>(kErrWin32Base));
  return AppError{number, os.locale.SystemMessage(code)};
}

// The end of the root of `p` (not empty), or 0 when the path has no root of
// a form we know; -1 for a path that starts with what no path starts with.
int32_t RootEnd(const CodePage& cp, const std::string& p) {
  const auto c = static_cast<unsigned char>(cp.Upper(p.substr(0, 1))[0]);
  if (c > 'Z') {
    if (p.compare(0, 2, "\\\\") != 0) return -1;
    std::size_t serverEnd = cp.Find(p, '\\', 2);
    if (serverEnd == std::string::npos) return 0;
    std::size_t shareEnd = cp.Find(p, '\\', serverEnd + 1);
    return shareEnd == std::string::npos ? 0 : Position(shareEnd);
  }
  if (c >= 'A' && p.compare(1, 2, ":\\") == 0) return 3;
  return 0;
}

// SplitPath, with what it raises given back instead.
std::optional<AppError> PositionsOf(Platform& os, const std::string& fullPath,
                                    PathPositions& positions) {
  if (fullPath.empty()) return InvalidArgument();
  const CodePage cp = os.locale.AnsiCodePage();
  positions.rootEnd = RootEnd(cp, fullPath);
  if (positions.rootEnd < 0) return Win32Error(os, kWin32BadPathname);
  // The last backslash ends the directory part; a root always ends in one, so
  // only a path without a root can lack it.
  const std::size_t slash = cp.FindLast(fullPath, '\\');
  if (slash == std::string::npos) return InvalidArgument();
  positions.nameStart = Position(slash + 1);
  // The extension starts at the last dot of the name.
  const std::string_view name = std::string_view(fullPath).substr(slash + 1);
  const std::size_t dot = cp.FindLast(name, '.');
  positions.extensionStart =
      dot == std::string_view::npos ? Position(fullPath.size()) : Position(slash + 1 + dot);
  return std::nullopt;
}

// FullPath, with what it raises given back instead.
std::optional<AppError> FullPathOf(Platform& os, const std::string& path, std::string& full,
                                   PathPositions& positions) {
  if (path.empty()) return std::nullopt;
  Result<std::string> resolved = os.places.FullPathName(path);
  if (!resolved.ok) return Win32Error(os, resolved.error);
  full = std::move(resolved.value);
  return PositionsOf(os, full, positions);
}

// SplitIntoParts, with what it raises given back instead.
std::optional<AppError> PartsOf(Platform& os, const std::string& path, PathParts& parts) {
  if (path.empty()) {
    parts = {};
    return std::nullopt;
  }
  PathPositions positions;
  std::string full;
  if (std::optional<AppError> error = FullPathOf(os, path, full, positions)) return error;
  const auto nameStart = static_cast<std::size_t>(positions.nameStart - 1);
  parts = {full.substr(0, nameStart), full.substr(nameStart)};
  return std::nullopt;
}

void RaiseIf(std::optional<AppError> error) {
  if (error) throw AppException(std::move(*error));
}

// The DOS device names, which the system may resolve to the device in any
// folder and with any extension.
bool DeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = CodePage::UpperAscii(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

// A file name that the system's resolution keeps as it is written.
bool TakenAsWritten(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
    return false;
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E || std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
      return false;
  }
  return !DeviceName(name);
}

}  // namespace

PathSplitter::PathSplitter(Platform& os) : os_(os), cp_(os.locale.AnsiCodePage()) {}

std::optional<PathSplitter::Parts> PathSplitter::Split(const std::string& path) {
  // The last separator: a backslash (not the second byte of a character) or
  // a slash, which no double-byte character holds.
  const std::size_t backslash = cp_.FindLast(path, '\\');
  const std::size_t slash = path.rfind('/');
  const std::size_t end = backslash == std::string::npos ? slash
                          : slash == std::string::npos   ? backslash
                                                         : std::max(backslash, slash);
  const std::size_t nameStart = end == std::string::npos ? 0 : end + 1;
  const std::string_view name = std::string_view(path).substr(nameStart);
  const std::string_view written = std::string_view(path).substr(0, nameStart);
  if (TakenAsWritten(name)) {
    if (folder_.empty() || written != writtenFolder_) {
      PathParts parts;
      if (PartsOf(os_, path, parts)) return std::nullopt;
      if (parts.fileName != name) {  // never so for such a name; should it be, alone
        alone_ = std::move(parts);
        return Parts{alone_.directory, alone_.fileName};
      }
      writtenFolder_ = written;
      folder_ = std::move(parts.directory);
    }
    return Parts{folder_, name};
  }
  if (PartsOf(os_, path, alone_)) return std::nullopt;
  return Parts{alone_.directory, alone_.fileName};
}

std::string AddBackslash(const CodePage& cp, const std::string& path) {
  if (cp.EndsWith(path, '\\')) return path;
  return path + '\\';
}

std::string DirectoryPart(Platform& os, const std::string& path) {
  return SplitIntoParts(os, path).directory;
}

PathParts SplitIntoParts(Platform& os, const std::string& path) {
  PathParts parts;
  RaiseIf(PartsOf(os, path, parts));
  return parts;
}

// The platform resolves paths of any length, so a path beyond the classic
// 260-character buffer is split whole instead of being cut short.
std::string FullPath(Platform& os, const std::string& path, PathPositions& positions) {
  std::string full;
  RaiseIf(FullPathOf(os, path, full, positions));
  return full;
}

PathPositions SplitPath(Platform& os, const std::string& fullPath) {
  PathPositions positions;
  RaiseIf(PositionsOf(os, fullPath, positions));
  return positions;
}

void RaiseWin32Error(Platform& os, uint32_t code) { throw AppException(Win32Error(os, code)); }

}  // namespace quillmere
