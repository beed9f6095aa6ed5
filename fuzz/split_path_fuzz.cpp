// The path splitter: the input is an absolute path as the system would give
// it, or any path for the full-path functions over the in-memory platform.
#include <cstddef>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/round_trip.h"
#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/fake_platform.h"

namespace quillmere::fuzz {
namespace {

// The positions of a split that started from 0, as FullPath's callers start it.
void CheckPositions(const std::string& p, const PathPositions& at) {
  const int32_t nameStart = at.nameStart, rootEnd = at.rootEnd, extPos = at.extensionStart;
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
  PathPositions at;
  try {
    at = SplitPath(os, p);
  } catch (const AppException&) {
    return;  // a path that cannot be cut is raised as an error, which is fine
  }
  CheckPositions(p, at);
}

void CheckFullPath(FakePlatform& os, const std::string& path) {
  PathPositions at;
  std::string full;
  try {
    full = FullPath(os, path, at);
  } catch (const AppException&) {
    return;
  }
  if (path.empty()) {
    Check(full.empty() && at.nameStart == 0, "an empty path was resolved");
    return;
  }
  CheckPositions(full, at);
  const std::string directory = DirectoryPart(os, path);
  const std::string name = SplitIntoParts(os, path).fileName;
  Check(directory + name == full, "the parts do not make up the path " + Printable(full));
}

}  // namespace

void FuzzSplitPath(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  FakePlatform os;
  // The saved inputs start with three numbers that earlier versions passed in
  // as starting positions; they are skipped so that each input keeps its path.
  for (int skipped = 0; skipped < 3; ++skipped) in.Int32();
  const std::string path = in.Rest();
  CheckSplitPath(os, path);
  CheckFullPath(os, path);
}

}  // namespace quillmere::fuzz
