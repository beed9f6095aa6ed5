// The path splitter: the input is an absolute path as the system would give
// it, or any path for the full-path functions over the in-memory platform.
#include <cstddef>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/round_trip.h"
#include "paths/file_tool.h"
#include "platform/errors.h"
#include "platform/fake_platform.h"

namespace quillmere::fuzz {
namespace {

// The positions of a split that started from 0, as FullPath's callers start it.
void CheckPositions(const std::string& p, int32_t nameStart, int32_t rootEnd, int32_t extPos) {
  const auto length = static_cast<int32_t>(p.size());
  const std::string shown = " in " + Printable(p);
  Check(nameStart >= 2 && nameStart <= length + 1, "name start out of bounds" + shown);
  const auto name = static_cast<std::size_t>(nameStart - 1);
  Check(p[name - 1] == '\\', "the directory part does not end in a backslash" + shown);
  Check(p.find('\\', name) == std::string::npos, "a backslash in the file name" + shown);
  Check(rootEnd >= 0 && rootEnd < nameStart, "root end behind the name start" + shown);
  Check(rootEnd == 0 || p[static_cast<std::size_t>(rootEnd) - 1] == '\\',
        "the root does not end in a backslash" + shown);
  Check(extPos >= nameStart && extPos <= length + 1, "extension out of bounds" + shown);
  const std::size_t lastDot = p.find_last_of('.');
  const bool dotInName = lastDot != std::string::npos && lastDot >= name;
  Check(extPos == (dotInName ? static_cast<int32_t>(lastDot) + 1 : length + 1),
        "the extension is not at the last dot of the name" + shown);
}

void CheckSplitPath(Platform& os, const std::string& p) {
  int32_t nameStart = 0, rootEnd = 0, extPos = 0;
  try {
    SplitPath(os, p, nameStart, rootEnd, extPos);
  } catch (const AppException&) {
    return;  // a path that cannot be cut is raised as an error, which is fine
  }
  CheckPositions(p, nameStart, rootEnd, extPos);
}

// Positions are in and out: whatever the caller passes, what comes back is
// either its own value or a position within the path.
void CheckSplitPathFrom(Platform& os, const std::string& p, int32_t nameStart, int32_t rootEnd,
                        int32_t extPos) {
  const int32_t nameStartIn = nameStart;
  try {
    SplitPath(os, p, nameStart, rootEnd, extPos);
  } catch (const AppException&) {
    return;
  }
  const auto length = static_cast<int32_t>(p.size());
  Check(extPos >= 1 && extPos <= length + 1, "extension out of bounds" + Printable(p));
  Check(nameStart == nameStartIn || (nameStart >= 2 && nameStart <= length + 1),
        "name start out of bounds in " + Printable(p));
}

void CheckFullPath(FakePlatform& os, const std::string& path) {
  int32_t nameStart = 0, extPos = 0, rootEnd = 0;
  std::string full;
  try {
    full = FullPath(os, path, nameStart, extPos, rootEnd);
  } catch (const AppException&) {
    return;
  }
  if (path.empty()) {
    Check(full.empty() && nameStart == 0, "an empty path was resolved");
    return;
  }
  CheckPositions(full, nameStart, rootEnd, extPos);
  const std::string directory = DirectoryPart(os, path);
  const std::string name = FileNamePart(os, path);
  Check(directory + name == full, "the parts do not make up the path " + Printable(full));
}

}  // namespace

void FuzzSplitPath(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  FakePlatform os;
  const int32_t nameStart = in.Int32(), rootEnd = in.Int32(), extPos = in.Int32();
  const std::string path = in.Rest();
  CheckSplitPath(os, path);
  CheckSplitPathFrom(os, path, nameStart, rootEnd, extPos);
  CheckFullPath(os, path);
}

}  // namespace quillmere::fuzz
