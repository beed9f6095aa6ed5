// The path functions over the real system: what its absolute-path service
// returns must split the same way as in the portable tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "paths/path_samples.h"
#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/win32_platform.h"

namespace quillmere {
namespace {

// gtest builds a new fixture object for each test, so no test sees a platform that another one has
// used.
class PathsWin32 : public testing::Test {
 protected:
  std::unique_ptr<Platform> os = MakeWin32Platform();
};

TEST_F(PathsWin32, DrivePathIsSplitAfterTheSystemResolvesIt) {
  PathPositions at;
  EXPECT_EQ(FullPath(*os, "C:\\dir\\sub\\..\\file.txt", at), "C:\\dir\\file.txt");
  // The positions describe the resolved text, not the input, and count from one: in
  // "C:\dir\file.txt" the root's backslash is character 3, the "f" is 8 and the dot is 12.
  EXPECT_EQ(at.rootEnd, 3);
  EXPECT_EQ(at.nameStart, 8);
  EXPECT_EQ(at.extensionStart, 12);
  EXPECT_EQ(DirectoryPart(*os, "C:\\dir\\file.txt"), "C:\\dir\\");
  EXPECT_EQ(SplitIntoParts(*os, "C:\\dir\\file.txt").fileName, "file.txt");
}

TEST_F(PathsWin32, UncPathKeepsServerAndShareAsRoot) {
  PathPositions at;
  EXPECT_EQ(FullPath(*os, "\\\\server\\share\\dir\\a.b.c", at), "\\\\server\\share\\dir\\a.b.c");
  // Both the server and the share belong to the root, whose closing backslash is character 15.
  // With two dots in the name the extension starts at the last one, character 23.
  EXPECT_EQ(at.rootEnd, 15);
  EXPECT_EQ(at.nameStart, 20);
  EXPECT_EQ(at.extensionStart, 23);
}

TEST_F(PathsWin32, RelativeNameResolvesAgainstTheCurrentDirectory) {
  std::optional<std::string> cwd = os->places.CurrentDirectory();
  ASSERT_TRUE(cwd);
  EXPECT_EQ(DirectoryPart(*os, "module.obj"), AddBackslash(os->locale.AnsiCodePage(), *cwd));
  EXPECT_EQ(SplitIntoParts(*os, "module.obj").fileName, "module.obj");
}

TEST_F(PathsWin32, PathBeyondTheOldBufferIsSplitWhole) {
  const std::string dir = "C:\\" + std::string(150, 'd') + "\\";
  const std::string name = std::string(200, 'n') + ".obj";
  const std::string path = dir + name;
  ASSERT_GT(path.size(), 300u);

  PathPositions at;
  EXPECT_EQ(FullPath(*os, path, at), path);
  EXPECT_EQ(at.rootEnd, 3);
  // The folder part has 3 + 150 + 1 = 154 characters, so the name starts at 155. The path has 358,
  // which puts its last dot at 358 - 3 = 355.
  EXPECT_EQ(at.nameStart, static_cast<int32_t>(dir.size()) + 1);
  EXPECT_EQ(at.extensionStart, static_cast<int32_t>(path.size()) - 3);
  EXPECT_EQ(DirectoryPart(*os, path), dir);
  EXPECT_EQ(SplitIntoParts(*os, path).fileName, name);
}

TEST_F(PathsWin32, SystemErrorsCarryTheSystemText) {
  EXPECT_FALSE(os->locale.SystemMessage(2).empty());
  AppError error;
  try {
    RaiseWin32Error(*os, 2);
  } catch (const AppException& e) {
    error = e.error();
  }
  // The number is kErrWin32Base, -2147192504, plus the code 2. Had nothing been thrown, it would
  // still be 0 and fail here.
  EXPECT_EQ(error.number, -2147192502);
  EXPECT_EQ(error.description, os->locale.SystemMessage(2));
}

TEST_F(PathsWin32, ExecutableDirectoryHoldsThisProgram) {
  const std::string dir = ExecutableDirectory(*os);
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(DirectoryPart(*os, os->places.ExecutablePath()), dir);
  // Holds only while the test program is built under this name.
  EXPECT_EQ(SplitIntoParts(*os, os->places.ExecutablePath()).fileName, "paths_tests.exe");
}

// The splitter over the system's own resolution, device names, streams and
// trailing dots included.
TEST_F(PathsWin32, SplitterSplitsAsEachPathResolvedAlone) {
  ExpectSplitsAsEachAlone(*os, SplitterSamples(20261225, 3000));
}

}  // namespace
}  // namespace quillmere
