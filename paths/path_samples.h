// Random paths for comparing PathSplitter with SplitIntoParts, and the
// comparison, for the fake and the real system alike: runs of paths
// that share folders as written, with file names the system takes as written
// and names it does not (dots and blanks at the end, devices, streams,
// wildcards, "." and "..", characters beyond ASCII, a second byte 0x5C).
// `series` picks one of many such runs, the same each time.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "paths/paths.h"
#include "platform/errors.h"

namespace quillmere {

inline std::vector<std::string> SplitterSamples(unsigned series, int count) {
  static const char* const kPrefixes[] = {
      "", "C:\\", "c:/", "\\\\server\\share\\", "C:", "\\", ".\\", "..\\", "\\\\server\\"};
  static const char* const kFolders[] = {"proj", "Sub Dir", "a.b",     "..",      ".",
                                         "x ",   "",        "caf\xe9", "\x83\x5c"};
  static const char* const kNames[] = {
      "a.obj",   "MAIN.OBJ",    "Form1.OBJ", "m12.o",   "x",      "a.",    "a ",   "CON",
      "nul.txt", "com1",        "LPT9.obj",  "Con .x",  "a:b",    "*.obj", ".",    "..",
      "",        "caf\xe9.obj", "\x83\x5c",  "a b.obj", "conin$", "~1",    "a..b", ".profile"};
  static const char* const kSeparators[] = {"\\", "/", "\\\\"};
  std::mt19937 random(series);
  const auto pick = [&](const auto& list) {
    return std::string(list[random() % (sizeof list / sizeof list[0])]);
  };
  std::vector<std::string> paths;
  std::string folder;
  for (int i = 0; i < count; ++i) {
    if (random() % 4 == 0 || i == 0) {  // a new folder as written
      folder = pick(kPrefixes);
      for (auto depth = random() % 3; depth > 0; --depth)
        folder += pick(kFolders) + pick(kSeparators);
    }
    paths.push_back(folder + pick(kNames));
  }
  return paths;
}

// Whatever the paths, a splitter over `os` gives what resolving each alone
// gives, and nothing where that fails.
inline void ExpectSplitsAsEachAlone(Platform& os, const std::vector<std::string>& paths) {
  PathSplitter splitter(os);
  for (const std::string& path : paths) {
    std::optional<PathParts> alone;
    try {
      alone = SplitIntoParts(os, path);
    } catch (const AppException&) {
    }
    const std::optional<PathSplitter::Parts> parts = splitter.Split(path);
    ASSERT_EQ(parts.has_value(), alone.has_value()) << path;
    if (!parts) continue;
    EXPECT_EQ(parts->directory, alone->directory) << path;
    EXPECT_EQ(parts->fileName, alone->fileName) << path;
  }
}

}  // namespace quillmere
