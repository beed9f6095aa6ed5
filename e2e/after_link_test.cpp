// The commands of [AfterLink] under Wine: run one after the other once the
// stand-in linker has ended with 0, in the link's folder, with the image's
// path in QUILLMERE_OUT; the first that fails fails the link.
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/win32_text.h"

namespace e2e {
namespace {

constexpr uint32_t kTimedOutCode = 1460;  // ERROR_TIMEOUT

class AfterLink : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (HasFatalFailure()) return;
    // One copy named by its full path, one found by its name beside LINK.EXE.
    ASSERT_TRUE(CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), Command().c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), (Vb98() + "sign.exe").c_str(), FALSE));
  }
  std::string Command() const { return Other() + "after command.exe"; }
  // [AfterLink] with these commands in the current folder's Quillmere.inf.
  void WriteCommands(const std::vector<std::string>& commands, const std::string& options = "") {
    std::string text = "[Options]\r\n" + options + "[AfterLink]\r\n";
    for (size_t i = 0; i < commands.size(); ++i)
      text += std::to_string(i + 1) + "=" + commands[i] + "\r\n";
    WriteConfig(Work(), text);
  }
  // The records of the commands, behind the linker's.
  std::vector<StubRecord> CommandRecords() const {
    std::vector<StubRecord> records = Records();
    EXPECT_FALSE(records.empty()) << "the linker did not run";
    if (!records.empty()) {
      EXPECT_EQ(records[0].module, Link0Exe()) << "the linker runs first";
      records.erase(records.begin());
    }
    return records;
  }
};

// Still running a moment after the link has ended.
bool Running(uint32_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 2000) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

TEST_F(AfterLink, RunsEachCommandInOrderInTheLinkFolderWithTheImage) {
  // The reader of Quillmere.inf takes one pair of quotes off a value that
  // begins and ends with one: a line that does is written in one more pair.
  WriteCommands(
      {"\"" + Quoted(Command()) + " first %QM_TEST_WORD% \"%QUILLMERE_OUT%\"\"", "sign second"},
      "Redirect=0\r\n");
  RunOptions options;
  options.env["QM_TEST_WORD"] = "expanded";
  const RunResult run = Run(Expand("Form1.OBJ \"/OUT:<proj>App One.exe\""), options);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.boxes.empty());
  const std::vector<StubRecord> commands = CommandRecords();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].commandLine,
            Quoted(Command()) + " first expanded " + Quoted(Project() + "App One.exe"));
  EXPECT_EQ(commands[1].commandLine, "sign second");
  for (const StubRecord& command : commands) {
    EXPECT_EQ(command.currentDirectory + "\\", Work());
    EXPECT_EQ(command.quillmereOut, Project() + "App One.exe");
  }
}

// Without /OUT: the image is the one the linker names itself: the first
// object's name, in the current folder.
TEST_F(AfterLink, TheImageWithoutOutIsTheFirstObjectsInTheCurrentFolder) {
  WriteCommands({Quoted(Command()) + " image"}, "Redirect=0\r\n");
  for (const auto& [tail, image] :
       {std::pair<std::string, std::string>{"\"<proj>Form1.OBJ\" Module1.OBJ", "Form1.exe"},
        {"/DLL Class1.obj", "Class1.dll"}}) {
    DeleteFileA(RecordPath().c_str());
    EXPECT_EQ(Run(Expand(tail)).exitCode, 0u);
    const std::vector<StubRecord> commands = CommandRecords();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].quillmereOut, Work() + image);
  }
}

// A caller that works in Unicode links a program whose name the ANSI code
// page cannot hold: the commands get its exact name, in their wide
// environment, where the ANSI one gave look-alikes ("??.exe").
TEST_F(AfterLink, ACommandGetsTheImageNamedInAnyCharacters) {
  WriteCommands({Quoted(Command()) + " image"}, "Redirect=0\r\n");
  RunOptions options;
  options.unicode = true;
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC \xCE\xB1.exe";  // two Kanji, a blank, alpha
  const RunResult run = Run("Form1.OBJ \"/OUT:" + name + "\"", options);
  EXPECT_EQ(run.exitCode, 0u);
  const std::vector<StubRecord> commands = CommandRecords();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].quillmereOut, Work() + name);
}

// [Image] edits the program the linker wrote under a name in any
// characters: the file is reached by its short name, which the ANSI code
// page holds.
TEST_F(AfterLink, TheImageNamedInAnyCharactersIsEdited) {
  WriteConfig(Work(), "[Options]\r\nRedirect=0\r\n[Image]\r\nTimestamp=12345\r\n");
  RunOptions options = Answering({});
  options.unicode = true;
  options.env["QM_STUB_IMAGE"] = WindowsPath(QM_AFTER_COMMAND_EXE);
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC.exe";  // two Kanji
  const RunResult run = Run("Form1.OBJ \"/OUT:" + name + "\"", options);
  EXPECT_EQ(run.exitCode, 0u);
  // The COFF header's time stamp, behind "PE\0\0" and two fields.
  const auto stamp = [](const std::wstring& path) -> int64_t {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    unsigned char head[4096] = {};
    DWORD got = 0;
    ::ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    const unsigned pe = head[0x3C] | head[0x3D] << 8;
    if (got < 0x40 || pe + 12 > got) return -1;
    return head[pe + 8] | head[pe + 9] << 8 | head[pe + 10] << 16 | int64_t{head[pe + 11]} << 24;
  };
  const int64_t before = stamp(quillmere::Widen(WindowsPath(QM_AFTER_COMMAND_EXE)));
  ASSERT_GE(before, 0);
  EXPECT_NE(before, 12345);
  EXPECT_EQ(stamp(quillmere::Widen(Work() + name, CP_UTF8)), 12345);
}

// The first command that fails fails the link with its exit code, all 32
// bits of it, in a report that names it; the commands behind it never run.
struct FailingCase {
  const char* name;
  const char* exit;
  uint32_t code;
  const char* shown;  // the code as the report shows it
};

using FailingCommand = E2eTestWithParam<FailingCase>;

TEST_P(FailingCommand, FailsTheLinkWithItsCodeAndStopsThere) {
  ASSERT_TRUE(
      CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), (Vb98() + "sign.exe").c_str(), FALSE));
  WriteConfig(Work(), std::string("[Options]\r\nRedirect=0\r\n[AfterLink]\r\n1=sign exit=") +
                          GetParam().exit + "\r\n2=sign never\r\n");
  const RunResult run = Run("Form1.OBJ /OUT:App.exe", Answering({kOk}));
  EXPECT_EQ(run.exitCode, GetParam().code);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Quillmere: Error");
  EXPECT_EQ(run.boxes[0].text,
            "Error after the link, in [AfterLink] 1:\r\r" + std::string(GetParam().shown) +
                " - The command 'sign exit=" + GetParam().exit + "' ended with exit code " +
                std::to_string(GetParam().code) +
                ", so the link fails with it. Mend the command, or take it out of [AfterLink].\r"
                "1= in [AfterLink] is set in line 4 of " +
                Work() + "Quillmere.inf. QuillmereTool check --last tells more.");
  EXPECT_EQ(Records().size(), 2u) << "the linker and the first command, no more";
}

INSTANTIATE_TEST_SUITE_P(Codes, FailingCommand,
                         ::testing::Values(FailingCase{"Small", "7", 7, "7"},
                                           FailingCase{"Full32Bits", "0xC0000135", 0xC0000135u,
                                                       " = &HC0000135"},
                                           FailingCase{"StillActive", "259", 259, "259"}),
                         ByName());

// A command past LinkerTimeout is ended, and so is the program it started;
// the link fails.
TEST_F(AfterLink, ACommandPastTheTimeLimitIsEndedWithItsChildren) {
  WriteCommands({Quoted(Command()) + " child sleep=60000", "sign never"},
                "Redirect=0\r\nLinkerTimeout=6000\r\n");
  RunOptions options = Answering({kOk});
  // Ended by then, not only once the program ends.
  size_t endedBeforeTheReport = 0;
  options.whileOpen = [&](const Box&) {
    for (const StubRecord& command : CommandRecords())
      endedBeforeTheReport += !Running(command.pid);
  };
  const RunResult run = Run("Form1.OBJ /OUT:App.exe", options);
  EXPECT_EQ(endedBeforeTheReport, 2u) << "the command and its child";
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kTimedOutCode);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_NE(run.boxes[0].text.find("ran longer than LinkerTimeout (6000 ms) and was ended"),
            std::string::npos)
      << run.boxes[0].text;
  // The command, then the child it started; the second command never ran.
  const std::vector<StubRecord> commands = CommandRecords();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].commandLine.find("child"), std::string::npos) << "the child";
  for (const StubRecord& command : commands) {
    EXPECT_FALSE(Running(command.pid)) << command.commandLine;
    EndLeftoverProcess(command.pid);
  }
}

// With Redirect, a command's output goes into the log, behind the linker's.
TEST_F(AfterLink, WithRedirectTheOutputGoesIntoTheLogBehindTheLinkers) {
  WriteCommands({"sign one", "sign two"});
  EXPECT_EQ(Run("Form1.OBJ /OUT:App.exe").exitCode, 0u);
  EXPECT_EQ(ReadFile(Work() + "Link.log").value_or("<none>"),
            std::string(kStubOutput) + "command stdout\r\ncommand stderr\r\n" +
                "command stdout\r\ncommand stderr\r\n");
}

// Unattended, the report of a failing command follows its output in the log,
// and goes to standard error too.
TEST_F(AfterLink, UnattendedTheReportFollowsTheCommandsOutputInTheLog) {
  WriteCommands({"sign exit=9"});
  RunOptions options;
  options.env["QUILLMERE_UNATTENDED"] = "1";
  options.stdErrorFile = Root() + "stderr.txt";
  EXPECT_EQ(Run("Form1.OBJ /OUT:App.exe", options).exitCode, 9u);
  const std::string report =
      "Quillmere: Error after the link, in [AfterLink] 1:\r\nQuillmere: 9 - The command 'sign "
      "exit=9' ended with exit code 9, so the link fails with it. Mend the command, or take it "
      "out of [AfterLink].\r\nQuillmere: 1= in [AfterLink] is set in line 3 of " +
      Work() + "Quillmere.inf. QuillmereTool check --last tells more.\r\n";
  EXPECT_EQ(ReadFile(Work() + "Link.log").value_or("<none>"),
            std::string(kStubOutput) + "command stdout\r\ncommand stderr\r\n" + report);
  EXPECT_EQ(ReadFile(Root() + "stderr.txt").value_or("<none>"), report);
}

// A program named without a folder is never taken from the folder the link
// runs in: a cmd.exe planted there (and in the project) does not run for
// "cmd", the system's does; .\\ names one from there on purpose.
TEST_F(AfterLink, AProgramByItsBareNameIsNeverTakenFromTheLinksFolder) {
  for (const std::string& folder : {Work(), Project()}) {
    ASSERT_TRUE(
        CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), (folder + "cmd.exe").c_str(), FALSE));
  }
  ASSERT_TRUE(
      CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), (Work() + "tool.exe").c_str(), FALSE));
  WriteCommands({"cmd /c exit 0", "cmd.exe /c exit 0", ".\\tool.exe here", "tool.exe nowhere"},
                "Redirect=0\r\n");
  const RunResult run = Run(Quoted(Project() + "Form1.OBJ") + " /OUT:App.exe", Answering({kOk}));
  const std::vector<StubRecord> commands = CommandRecords();
  ASSERT_EQ(commands.size(), 1u) << "the planted cmd.exe ran";
  EXPECT_EQ(commands[0].commandLine, ".\\tool.exe here");
  // The bare tool.exe is found nowhere (not beside LINK.EXE, not on the PATH).
  EXPECT_NE(run.exitCode, 0u);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_NE(run.boxes[0].text.find("in [AfterLink] 4"), std::string::npos) << run.boxes[0].text;
}

// A link that failed has no commands after it.
TEST_F(AfterLink, NoCommandRunsAfterALinkThatFailed) {
  WriteCommands({"sign one"}, "Redirect=0\r\n");
  RunOptions options;
  options.env["QM_STUB_EXIT"] = "3";
  EXPECT_EQ(Run("Form1.OBJ /OUT:App.exe", options).exitCode, 3u);
  EXPECT_EQ(Records().size(), 1u);
}

}  // namespace
}  // namespace e2e
