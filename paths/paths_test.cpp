#include "paths/paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "paths/path_samples.h"
#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/errors.h"
#include "platform/fake_platform.h"

namespace quillmere {
namespace {

// One row of the table below: an input, its resolved form, and the positions and parts expected
// from that form. Input and resolved form differ only for the relative "file.obj".
struct SplitCase {
  const char* input;
  const char* absolute;
  // 0 when no known root is found, which includes a network path without a backslash after its
  // share: "\\server\share" splits into "\\server\" and "share".
  int32_t rootEnd;
  int32_t nameStart;
  // One past the end when the name has no dot. In "C:\dir.x\file", 13 characters long, the dot
  // belongs to the folder, so this is 14.
  int32_t extPos;
  const char* directory;
  const char* fileName;
};

// The current directory of the fake is C:\work.
const SplitCase kSplitCases[] = {
    {"C:\\dir\\file.txt", "C:\\dir\\file.txt", 3, 8, 12, "C:\\dir\\", "file.txt"},
    {"C:\\dir.x\\file", "C:\\dir.x\\file", 3, 10, 14, "C:\\dir.x\\", "file"},
    {"C:\\dir\\archive.tar.gz", "C:\\dir\\archive.tar.gz", 3, 8, 19, "C:\\dir\\", "archive.tar.gz"},
    {"C:\\dir\\.profile", "C:\\dir\\.profile", 3, 8, 8, "C:\\dir\\", ".profile"},
    {"C:\\dir\\file.", "C:\\dir\\file.", 3, 8, 12, "C:\\dir\\", "file."},
    {"C:\\", "C:\\", 3, 4, 4, "C:\\", ""},
    {"C:\\a\\b\\", "C:\\a\\b\\", 3, 8, 8, "C:\\a\\b\\", ""},
    {"file.obj", "C:\\work\\file.obj", 3, 9, 13, "C:\\work\\", "file.obj"},
    {"c:\\lower\\x", "c:\\lower\\x", 3, 10, 11, "c:\\lower\\", "x"},
    {"\\\\server\\share\\dir\\a.b.c", "\\\\server\\share\\dir\\a.b.c", 15, 20, 23,
     "\\\\server\\share\\dir\\", "a.b.c"},
    {"\\\\server\\share\\", "\\\\server\\share\\", 15, 16, 16, "\\\\server\\share\\", ""},
    {"\\\\server\\share", "\\\\server\\share", 0, 10, 15, "\\\\server\\", "share"},
    {"\\\\server", "\\\\server", 0, 3, 9, "\\\\", "server"},
};

// Runs each row through FullPath for the positions and through both part functions, so that the
// numbers and the cut strings are held to the same split.
TEST(Paths, SplitsAbsolutePathsIntoRootNameAndExtension) {
  FakePlatform os;
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.input);
    PathPositions at;
    EXPECT_EQ(FullPath(os, c.input, at), c.absolute);
    EXPECT_EQ(at.rootEnd, c.rootEnd);
    EXPECT_EQ(at.nameStart, c.nameStart);
    EXPECT_EQ(at.extensionStart, c.extPos);
    EXPECT_EQ(DirectoryPart(os, c.input), c.directory);
    EXPECT_EQ(SplitIntoParts(os, c.input).fileName, c.fileName);
  }
}

TEST(Paths, EmptyInputDoesNotResolveAnything) {
  FakePlatform os;
  os.fullPathFailures[""] = 2;  // would raise if the empty path were resolved
  EXPECT_EQ(SplitIntoParts(os, "").fileName, "");
  EXPECT_EQ(DirectoryPart(os, ""), "");
}

// Only a backslash counts as the ending: "C:/dir/" still gets one after its slash, and an empty
// path becomes a lone backslash.
TEST(Paths, AddBackslashEndsWithExactlyOneOwnBackslash) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\dir", "C:\\dir\\"},
      {"C:\\dir\\", "C:\\dir\\"},
      {"", "\\"},
      {"C:/dir/", "C:/dir/\\"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(AddBackslash(CodePage(), input), expected) << input;
}

TEST(Paths, LongPathIsSplitWhole) {
  FakePlatform os;
  const std::string dir = "C:\\" + std::string(290, 'd') + "\\";
  const std::string name = std::string(300, 'n') + ".obj";
  const std::string path = dir + name;
  ASSERT_GT(path.size(), 590u);

  PathPositions at;
  EXPECT_EQ(FullPath(os, path, at), path);
  EXPECT_EQ(at.rootEnd, 3);
  // The directory has 294 characters and the path 598, so the name starts at 295 and its extension
  // at 595.
  EXPECT_EQ(at.nameStart, static_cast<int32_t>(dir.size()) + 1);
  EXPECT_EQ(at.extensionStart, static_cast<int32_t>(path.size()) - 3);
  EXPECT_EQ(DirectoryPart(os, path), dir);
  EXPECT_EQ(SplitIntoParts(os, path).fileName, name);
}

// Runs `call` and returns a copy of the error it raised, which outlives the exception. When
// nothing is raised it records a failure and returns a default AppError, so the caller's checks
// still run; an exception of another type passes through.
AppError ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const AppException& e) {
    return e.error();
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

TEST(Paths, Win32ErrorsCarryCodePlusBaseAndSystemText) {
  FakePlatform os;
  AppError e = ErrorOf([&] { RaiseWin32Error(os, 2); });
  // The system code is added to the base 0x80047148, so 2 gives 0x8004714A; the next line states
  // the same value as a signed number.
  EXPECT_EQ(e.number, static_cast<int32_t>(0x8004714Au));
  EXPECT_EQ(e.number, -2147192502);
  EXPECT_EQ(e.description, "The system cannot find the file specified.\r\n");

  // A code without a system text raises with an empty description.
  e = ErrorOf([&] { RaiseWin32Error(os, 12345); });
  EXPECT_EQ(e.number, static_cast<int32_t>(0x80047148u + 12345u));
  EXPECT_EQ(e.description, "");
}

TEST(Paths, FailedResolutionRaisesItsCode) {
  FakePlatform os;
  // The failure is keyed by the path exactly as it is passed in, before any resolution.
  os.fullPathFailures["bad.obj"] = 5;
  const AppError e = ErrorOf([&] { SplitIntoParts(os, "bad.obj"); });
  EXPECT_EQ(e.number, static_cast<int32_t>(0x8004714Du));
  EXPECT_EQ(e.description, "Access denied.\r\n");
  // DirectoryPart goes through SplitIntoParts, so the same failure must come out with the same
  // number.
  EXPECT_EQ(ErrorOf([&] { DirectoryPart(os, "bad.obj"); }).number, e.number);
}

// Calls SplitPath directly, because FullPath would first resolve relative input and returns early
// for an empty path. A first character above Z without a leading double backslash raises the
// system's bad-path code 161; otherwise a path with no backslash at all raises the runtime's own
// error.
TEST(Paths, PathsThatCannotBeSplitRaise) {
  struct Case {
    std::string path;
    // The runtime's 5 stands without the base added, unlike a system code: 161 becomes 0x80047148
    // + 0xA1 = 0x800471E9.
    int32_t number;
  };
  const Case cases[] = {
      {"_dir\\x", static_cast<int32_t>(0x800471E9u)},  // above Z, not "\\"
      {"\\single\\x", static_cast<int32_t>(0x800471E9u)},
      {"\xE9t\xE9\\x", static_cast<int32_t>(0x800471E9u)},  // a non-ASCII letter
      {"file", 5},                                          // no root, no backslash
      {"C:file", 5},                                        // a drive without its backslash
      {"", 5},
      {std::string(260, '\0'), 5},  // an unfilled buffer
  };
  FakePlatform os;
  // The fake needs this text for the description check below; a code without one gives an empty
  // description.
  os.systemMessages[161] = "The specified path is invalid.\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AppError e = ErrorOf([&] { SplitPath(os, c.path); });
    EXPECT_EQ(e.number, c.number);
    if (c.number == 5) {
      EXPECT_EQ(e.description, "Invalid procedure call or argument");
    } else {
      EXPECT_EQ(e.number, -2147192343);
      EXPECT_EQ(e.description, "The specified path is invalid.\r\n");
    }
  }
}

// The result keeps its last backslash and is empty when the path has none. One fake serves all
// rows, so a directory remembered from an earlier row would fail the next.
TEST(Paths, ExecutableDirectory) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\VB98\\LINK.EXE", "C:\\VB98\\"},
      {"C:\\Tools.d\\quill", "C:\\Tools.d\\"},
      {"\\\\host\\share\\my.link.exe", "\\\\host\\share\\"},
      {"LINK.EXE", ""},
  };
  FakePlatform os;
  for (const auto& [path, directory] : cases) {
    os.executablePath = path;
    EXPECT_EQ(ExecutableDirectory(os), directory) << path;
  }
}

// Under a double-byte code page a second byte 0x5C is part of its character:
// paths split only at the backslashes that are characters of their own.
using DoubleBytePaths = ::testing::TestWithParam<DoubleByteSample>;

// Expected values are texts, not positions, because the length of a spelled character can differ
// between samples. Spell replaces each marker in angle brackets with the sample's own bytes.
TEST_P(DoubleBytePaths, SplitAtBackslashesThatAreCharacters) {
  struct Case {
    const char* input;
    const char* root;
    const char* directory;
    const char* fileName;
    const char* extension;
  };
  // The current directory ends in a character whose second byte is 0x5C.
  const Case cases[] = {
      {"C:\\<front>\\<display>.OBJ", "C:\\", "C:\\<front>\\", "<display>.OBJ", ".OBJ"},
      {"C:\\VB<so>\\<function>", "C:\\", "C:\\VB<so>\\", "<function>", ""},
      {"C:\\<pre>\\", "C:\\", "C:\\<pre>\\", "", ""},
      {"<sort>.OBJ", "C:\\", "C:\\<so>\\", "<sort>.OBJ", ".OBJ"},
      {"C:\\a.<so>\\<function>.<sort>", "C:\\", "C:\\a.<so>\\", "<function>.<sort>", ".<sort>"},
      {"\\\\<front>\\<so>\\<pre>.obj", "\\\\<front>\\<so>\\", "\\\\<front>\\<so>\\", "<pre>.obj",
       ".obj"},
  };
  const DoubleByteSample& sample = GetParam();
  FakePlatform os;
  os.codePage = sample.codePage;
  os.currentDirectory = Spell(sample, "C:\\<so>");
  for (const Case& c : cases) {
    const std::string input = Spell(sample, c.input);
    SCOPED_TRACE(c.input);
    PathPositions at;
    const std::string full = FullPath(os, input, at);
    // A 1-based end position equals the length of the root, so it is used without subtracting 1,
    // unlike the start position below.
    EXPECT_EQ(full.substr(0, static_cast<std::size_t>(at.rootEnd)), Spell(sample, c.root));
    // Without an extension the position is one past the end, so substr starts at size() and gives
    // an empty text.
    EXPECT_EQ(full.substr(static_cast<std::size_t>(at.extensionStart - 1)),
              Spell(sample, c.extension));
    const PathParts parts = SplitIntoParts(os, input);
    EXPECT_EQ(parts.directory, Spell(sample, c.directory));
    EXPECT_EQ(parts.fileName, Spell(sample, c.fileName));
    EXPECT_EQ(DirectoryPart(os, input), parts.directory);
  }
}

// Covers both directions: a path ending in such a character still gets a backslash, and one
// already ending in a real backslash stays as it is.
TEST_P(DoubleBytePaths, BackslashAtTheEndIsACharacterOfItsOwn) {
  const DoubleByteSample& sample = GetParam();
  FakePlatform os;
  os.codePage = sample.codePage;
  const CodePage cp = os.locale.AnsiCodePage();
  EXPECT_EQ(AddBackslash(cp, Spell(sample, "C:\\tools\\VB<so>")),
            Spell(sample, "C:\\tools\\VB<so>\\"));
  EXPECT_EQ(AddBackslash(cp, Spell(sample, "C:\\tools\\VB<so>\\")),
            Spell(sample, "C:\\tools\\VB<so>\\"));
  os.executablePath = Spell(sample, "C:\\VB<so>\\LINK.EXE");
  EXPECT_EQ(ExecutableDirectory(os), Spell(sample, "C:\\VB<so>\\"));
  // The cut must fall after "C:\", not inside the character in front of LINK.EXE.
  os.executablePath = Spell(sample, "C:\\<front>LINK.EXE");
  EXPECT_EQ(ExecutableDirectory(os), "C:\\");
}

// Each of the three samples runs both parameterized tests, which makes six runs.
INSTANTIATE_TEST_SUITE_P(CodePages, DoubleBytePaths,
                         ::testing::Values(kSingleByte, kShiftJis, kGbk), ByName());

// Whatever the paths, the splitter gives what resolving each alone gives,
// and fails where that fails, under single- and double-byte code pages.
TEST(PathSplitter, SplitsAsEachPathResolvedAlone) {
  for (const unsigned codePage : {1252u, 932u}) {
    FakePlatform os;
    os.codePage = codePage;
    ExpectSplitsAsEachAlone(os, SplitterSamples(codePage, 3000));
  }
}

// Paths of one folder resolve it once.
TEST(PathSplitter, ResolvesEachFolderOnce) {
  struct Counting : FakePlatform {
    Result<std::string> FullPathName(const std::string& path) override {
      ++resolved;
      return FakePlatform::FullPathName(path);
    }
    int resolved = 0;
  } os;
  PathSplitter splitter(os);
  for (int i = 0; i < 1000; ++i) splitter.Split("m" + std::to_string(i) + ".obj");
  for (int i = 0; i < 1000; ++i) splitter.Split("C:\\proj\\m" + std::to_string(i) + ".obj");
  EXPECT_EQ(os.resolved, 2);
  EXPECT_EQ(splitter.Split("nul.obj")->directory, SplitIntoParts(os, "nul.obj").directory);
  EXPECT_EQ(os.resolved, 4) << "a device name is resolved alone";
}

}  // namespace
}  // namespace quillmere
