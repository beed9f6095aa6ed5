// The path functions over the real system: what its absolute-path service
// returns must split the same way as in the portable tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "paths/file_tool.h"
#include "platform/errors.h"
#include "platform/win32_platform.h"

namespace quillmere {
namespace {

class FileToolWin32 : public testing::Test {
 protected:
  // The framework builds a new fixture object for each test, so no two tests share a platform.
  std::unique_ptr<Platform> os = MakeWin32Platform();
};

TEST_F(FileToolWin32, DrivePathIsSplitAfterTheSystemResolvesIt) {
  int32_t nameStart = 0, extPos = 0, rootEnd = 0;
  // The ".." removes "sub" before the split, so the positions count within the resolved path, not
  // the input. The three outputs are all int32_t references and SplitPath takes them in another
  // order, so a swap would still compile.
  EXPECT_EQ(FullPath(*os, "C:\\dir\\sub\\..\\file.txt", nameStart, extPos, rootEnd),
            "C:\\dir\\file.txt");
  EXPECT_EQ(rootEnd, 3);
  EXPECT_EQ(nameStart, 8);
  EXPECT_EQ(extPos, 12);
  EXPECT_EQ(DirectoryPart(*os, "C:\\dir\\file.txt"), "C:\\dir\\");
  EXPECT_EQ(FileNamePart(*os, "C:\\dir\\file.txt"), "file.txt");
}

TEST_F(FileToolWin32, UncPathKeepsServerAndShareAsRoot) {
  int32_t nameStart = 0, extPos = 0, rootEnd = 0;
  EXPECT_EQ(FullPath(*os, "\\\\server\\share\\dir\\a.b.c", nameStart, extPos, rootEnd),
            "\\\\server\\share\\dir\\a.b.c");
  // The root runs through the backslash after the share: server fills 3 to 8, share 10 to 14, and
  // the backslash is at 15. Of the name's two dots, at 21 and 23, the last one counts.
  EXPECT_EQ(rootEnd, 15);
  EXPECT_EQ(nameStart, 20);
  EXPECT_EQ(extPos, 23);
}

TEST_F(FileToolWin32, RelativeNameResolvesAgainstTheCurrentDirectory) {
  std::optional<std::string> cwd = os->CurrentDirectory();
  ASSERT_TRUE(cwd);
  // A current directory that is a drive root already ends in a backslash and others do not;
  // AddBackslash covers both.
  EXPECT_EQ(DirectoryPart(*os, "module.obj"), AddBackslash(*cwd));
  EXPECT_EQ(FileNamePart(*os, "module.obj"), "module.obj");
}

TEST_F(FileToolWin32, PathBeyondTheOldBufferIsSplitWhole) {
  const std::string dir = "C:\\" + std::string(150, 'd') + "\\";
  const std::string name = std::string(200, 'n') + ".obj";
  const std::string path = dir + name;
  ASSERT_GT(path.size(), 300u);

  int32_t nameStart = 0, extPos = 0, rootEnd = 0;
  EXPECT_EQ(FullPath(*os, path, nameStart, extPos, rootEnd), path);
  EXPECT_EQ(rootEnd, 3);
  // The directory has 154 characters and the path 358, so the name starts at 155 and the dot of
  // ".obj" is at 355.
  EXPECT_EQ(nameStart, static_cast<int32_t>(dir.size()) + 1);
  EXPECT_EQ(extPos, static_cast<int32_t>(path.size()) - 3);
  EXPECT_EQ(DirectoryPart(*os, path), dir);
  EXPECT_EQ(FileNamePart(*os, path), name);
}

TEST_F(FileToolWin32, SystemErrorsCarryTheSystemText) {
  EXPECT_FALSE(Win32ErrorText(*os, 2).empty());
  AppError error;
  try {
    RaiseWin32Error(*os, 2);
  } catch (const AppException& e) {
    error = e.error();
  }
  // This is 0x80047148 + 2 = 0x8004714A read as a signed 32-bit number.
  EXPECT_EQ(error.number, -2147192502);
  EXPECT_EQ(error.source, ExecutableBaseName(*os) + ".Windows");
  EXPECT_EQ(error.description, Win32ErrorText(*os, 2));
}

TEST_F(FileToolWin32, ExecutableDirectoryHoldsThisProgram) {
  const std::string dir = ExecutableDirectory(*os);
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(DirectoryPart(*os, os->ExecutablePath()), dir);
  // The expected text is the file name of the test program itself, so renaming that program means
  // changing it here too.
  EXPECT_EQ(ExecutableBaseName(*os), "paths_tests");
}

}  // namespace
}  // namespace quillmere
