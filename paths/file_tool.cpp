#include "paths/file_tool.h"

#include <cstddef>
#include <optional>

#include "platform/errors.h"

namespace quillmere {
namespace {

constexpr char kInvalidArgumentText[] = "Invalid procedure call or argument";

int32_t Position(std::size_t index) { return static_cast<int32_t>(index + 1); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The path cannot be cut: no root we know and no backslash at all. This is the
// runtime's own failure, not the system's, so it carries the program's base
// name alone as its source, without the ".Windows" of system failures.
[[noreturn]] void RaiseInvalidArgument(Platform& os) {
  throw AppException(AppError{kErrInvalidArgument, ExecutableBaseName(os), kInvalidArgumentText});
}

// Sets `lRootEnd` from the root of `p` (not empty), or leaves it as it is
// when the path has no root of a form we know.
void FindRoot(Platform& os, const std::string& p, int32_t& lRootEnd) {
  const auto c = static_cast<unsigned char>(UpperAscii(p[0]));
  if (c > 'Z') {
    if (p.compare(0, 2, "\\\\") != 0) RaiseWin32Error(os, static_cast<int32_t>(kWin32BadPathname));
    std::size_t serverEnd = p.find('\\', 2);
    if (serverEnd == std::string::npos) return;
    std::size_t shareEnd = p.find('\\', serverEnd + 1);
    lRootEnd = shareEnd == std::string::npos ? 0 : Position(shareEnd);
  } else if (c >= 'A') {
    if (p.compare(1, 2, ":\\") == 0) lRootEnd = 3;
  }
}

}  // namespace

std::string AddBackslash(const std::string& sPath) {
  if (!sPath.empty() && sPath.back() == '\\') return sPath;
  return sPath + '\\';
}

std::string FileNamePart(Platform& os, const std::string& sPath) {
  return SplitIntoParts(os, sPath).fileName;
}

std::string DirectoryPart(Platform& os, const std::string& sPath) {
  return SplitIntoParts(os, sPath).directory;
}

PathParts SplitIntoParts(Platform& os, const std::string& sPath) {
  if (sPath.empty()) return {};
  int32_t lNameStart = 0, lExtPos = 0, lRootEnd = 0;
  std::string full = FullPath(os, sPath, lNameStart, lExtPos, lRootEnd);
  const auto nameStart = static_cast<std::size_t>(lNameStart - 1);
  return {full.substr(0, nameStart), full.substr(nameStart)};
}

// The platform resolves paths of any length, so a path beyond the classic
// 260-character buffer is split whole instead of being cut short.
std::string FullPath(Platform& os, const std::string& sPath, int32_t& lNameStart, int32_t& lExtPos,
                     int32_t& lRootEnd) {
  if (sPath.empty()) return {};
  uint32_t error = 0;
  std::optional<std::string> full = os.FullPathName(sPath, error);
  if (!full) RaiseWin32Error(os, static_cast<int32_t>(error));
  SplitPath(os, *full, lNameStart, lRootEnd, lExtPos);
  return *full;
}

void SplitPath(Platform& os, const std::string& sFullPath, int32_t& lNameStart, int32_t& lRootEnd,
               int32_t& lExtPos) {
  if (sFullPath.empty()) RaiseInvalidArgument(os);
  FindRoot(os, sFullPath, lRootEnd);
  const int32_t length = static_cast<int32_t>(sFullPath.size());
  lExtPos = length + 1;
  // Backwards from the end to the root: the first dot met is the last dot of
  // the name, and the first backslash met ends the directory part.
  const int32_t stop = lRootEnd;
  bool dotSeen = false;
  for (int32_t i = length; i >= stop; --i) {
    // Position 0 lies before the path: the scan ran out of backslashes.
    if (i < 1) RaiseInvalidArgument(os);
    const char ch = sFullPath[static_cast<std::size_t>(i - 1)];
    if (!dotSeen && ch == '.') {
      lExtPos = i;
      dotSeen = true;
    }
    if (ch == '\\') {
      lNameStart = i + 1;
      return;
    }
  }
}

void RaiseWin32Error(Platform& os, int32_t lCode) {
  // Wraps around like the signed 32-bit sum it stands for.
  const auto number =
      static_cast<int32_t>(static_cast<uint32_t>(lCode) + static_cast<uint32_t>(kErrWin32Base));
  throw AppException(
      AppError{number, ExecutableBaseName(os) + ".Windows", Win32ErrorText(os, lCode)});
}

std::string Win32ErrorText(Platform& os, int32_t lCode) {
  return os.SystemMessage(static_cast<uint32_t>(lCode));
}

std::string ExecutableDirectory(Platform& os) {
  std::string path = os.ExecutablePath();
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecutableBaseName(Platform& os) {
  std::string path = os.ExecutablePath();
  std::size_t slash = path.rfind('\\');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace quillmere
