// The program under a Japanese system (ANSI code page 932), where the second
// byte of a character can be 0x5C, the backslash, or an ASCII letter: folders
// and objects named with such characters are found, matched and placed as
// plain names are, and the linker's C runtime reads the rewritten line as the
// arguments the rules asked for. This suite runs under the locale ja_JP.UTF-8
// (see CMakeLists.txt); each case runs with plain names and with Shift-JIS ones.
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/double_byte_samples.h"

namespace e2e {
namespace {

using quillmere::DoubleByteSample;

class DoubleByteLink : public E2eTestWithParam<DoubleByteSample> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    ASSERT_EQ(GetACP(), 932u) << "this suite runs under a Japanese locale (LANG=ja_JP.UTF-8)";
    folder_ = Named("<root>VB<so>\\");
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << GetLastError();
  }

  // `text` with the sample's names and the fixture's folders.
  std::string Named(const std::string& text) const {
    return Expand(quillmere::Spell(GetParam(), text));
  }
  // A folder whose name ends in a character whose second byte is 0x5C, with
  // its trailing backslash.
  const std::string& Folder() const { return folder_; }

  // The arguments the linker read behind its own name, as its C runtime and
  // as CommandLineToArgvW split them; both must be `expected`.
  void ExpectArguments(const std::vector<std::string>& expected) const {
    const StubRecord record = Record();
    ASSERT_EQ(record.runs, 1);
    std::vector<std::string> named{Link0Exe()};
    for (const std::string& argument : expected) named.push_back(Named(argument));
    EXPECT_EQ(record.argv, named) << "command line: " << record.commandLine;
    EXPECT_EQ(record.argvW, named) << "command line: " << record.commandLine;
  }

 private:
  std::string folder_;
};

TEST_P(DoubleByteLink, EveryPassMatchesAndPlacesFiles) {
  WriteConfig(Folder(), quillmere::Spell(GetParam(),
                                         "[Options]\r\nOutFile=<front>.log\r\n"
                                         "[ReplaceObj]\r\n<display>.OBJ=<function>2.OBJ\r\n"
                                         "[ReplaceOpt]\r\n<lower>=1\r\n"
                                         "[Remove]\r\n1=<lower>.obj\r\n2=/<upper>\r\n"
                                         "[Insert]\r\n1=<front>.lib\r\n"
                                         "[Append]\r\n1=<pre>.lib\r\n"));
  const RunResult run =
      Run(Named("\"<root>VB<so>\\<display>.OBJ\" \"<root>VB<so>\\<sort>.OBJ\" "
                "\"<root>My Libs\\<pre>\" \"<root>VB<so>\\<upper>.obj\" "
                "\"<root>VB<so>\\<lower>.obj\" /<lower>:0 /<upper>:0 "
                "/OUT:\"<root>VB<so>\\Project1.exe\""));
  EXPECT_EQ(run.exitCode, 0u);
  ExpectArguments({"<root>VB<so>\\<front>.lib", "<root>VB<so>\\<function>2.OBJ",
                   "<root>VB<so>\\<sort>.OBJ", "<root>My Libs\\<pre>", "<root>VB<so>\\<upper>.obj",
                   "<root>VB<so>\\<pre>.lib", "/<lower>:1", "/OUT:<root>VB<so>\\Project1.exe"});
  EXPECT_EQ(ReadFile(Named("<root>VB<so>\\<front>.log")), std::optional<std::string>(kStubOutput));
}

// The configuration file is found beside objects whose names hold such
// characters, and in a current directory ending in one.
TEST_P(DoubleByteLink, FileIsFoundBesideSuchObjects) {
  WriteConfig(Folder(), "[Insert]\r\n1=/MAP\r\n");
  Run(
      Named("\"<root>VB<so>\\<display>.OBJ\" \"<root>VB<so>\\<sort>.OBJ\" "
            "\"<root>VB<so>\\<function>.OBJ\""));
  ExpectArguments({"<root>VB<so>\\<display>.OBJ", "<root>VB<so>\\<sort>.OBJ",
                   "<root>VB<so>\\<function>.OBJ", "/MAP"});
  EXPECT_TRUE(FileExists(Folder() + "Link.log"));
}

TEST_P(DoubleByteLink, FileIsFoundInACurrentDirectoryEndingInSuchACharacter) {
  WriteConfig(Folder(), "[Insert]\r\n1=/MAP\r\n");
  RunOptions options;
  options.currentDirectory = Folder().substr(0, Folder().size() - 1);  // as a program names it
  Run(Named("\"<work>Form1.OBJ\""), options);
  ExpectArguments({"<work>Form1.OBJ", "/MAP"});
  EXPECT_TRUE(FileExists(Folder() + "Link.log"));
}

INSTANTIATE_TEST_SUITE_P(CodePage932, DoubleByteLink,
                         ::testing::Values(quillmere::kSingleByte, quillmere::kShiftJis), ByName());

// Half-width katakana (0xA1 to 0xDF) are characters of one byte that lie
// between the two lead-byte ranges of code page 932, as the system's own table
// has them: a folder named with them ends at the backslash behind them, and
// its Quillmere.inf is found beside the objects in it and as the current
// directory.

struct KatakanaCase {
  const char* name;
  const char* folder;  // in the fixture's root
  bool current;        // the folder is the current directory, the object lies elsewhere
};

using HalfWidthKatakana = E2eTestWithParam<KatakanaCase>;

TEST_P(HalfWidthKatakana, FolderFindsItsConfigurationFile) {
  ASSERT_EQ(GetACP(), 932u) << "this suite runs under a Japanese locale (LANG=ja_JP.UTF-8)";
  const std::string folder = Root() + GetParam().folder + "\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();
  WriteConfig(folder, "[Append]\r\n1=/MAP\r\n");
  RunOptions options;
  std::string object = folder + "Form1.OBJ";
  if (GetParam().current) {
    options.currentDirectory = folder.substr(0, folder.size() - 1);
    object = Work() + "Form1.OBJ";
  }
  Run(Quoted(object), options);
  const StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " " + Quoted(object) + " /MAP");
}

INSTANTIATE_TEST_SUITE_P(
    CodePage932, HalfWidthKatakana,
    ::testing::Values(KatakanaCase{"OneBesideTheObjects", "\xB1", false},            // ｱ
                      KatakanaCase{"ThreeBesideTheObjects", "\xC3\xBD\xC4", false},  // ﾃｽﾄ
                      KatakanaCase{"ThreeAsTheCurrentDirectory", "\xC3\xBD\xC4", true}),
    ByName());

}  // namespace
}  // namespace e2e
