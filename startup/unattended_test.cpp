#include "startup/unattended.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"
#include "startup/link_plan.h"

namespace quillmere {
namespace {

constexpr const char* kInf = R"(C:\work\Quillmere.inf)";
constexpr const char* kLog = R"(C:\work\Link.log)";

// A whole run of the program as C:\VB98\LINK.EXE in C:\work, whose fake
// linker writes one line to its log.
struct ProgramRun {
  explicit ProgramRun(const std::string& ini, const std::string& tail = "a.obj /OUT:a.exe") {
    os.commandLine = "\"C:\\VB98\\LINK.EXE\" " + tail;
    if (!ini.empty()) os.AddFile(kInf, ini);
    os.linker.output = "linked\r\n";
  }
  uint32_t Main() { return quillmere::Main(os); }
  std::string Log() {
    const FakePlatform::File* log = os.FindFile(kLog);
    return log ? log->content : "<none>";
  }
  FakePlatform os;
};

TEST(Unattended, IsOnWithoutAVisibleDesktopOrWithTheVariableSetToANonZeroNumber) {
  const struct {
    bool interactiveDesktop;
    const char* variable;  // nullptr: not set
    bool unattended;
  } cases[] = {
      {true, nullptr, false}, {false, nullptr, true}, {true, "1", true},
      {true, " -3 ", true},   {true, "0", false},     {true, "yes", false},
      {true, "", false},      {false, "0", true},     {true, "1.5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.interactiveDesktop ? "desktop, " : "no desktop, ") +
                 (c.variable ? c.variable : "unset"));
    ProgramRun run("[Options]\nVerbose=1\n");
    run.os.interactiveDesktop = c.interactiveDesktop;
    if (c.variable) run.os.environment["QUILLMERE_UNATTENDED"] = c.variable;
    run.os.answers = {kIdCancel};  // taken only by a box that is shown
    const uint32_t exitCode = run.Main();
    EXPECT_EQ(run.os.boxes.size(), c.unattended ? 0u : 1u);
    EXPECT_EQ(run.os.started.size(), c.unattended ? 1u : 0u);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(run.os.stdErrorText.empty(), !c.unattended) << run.os.stdErrorText;
  }
}

// A run that shows nothing need not ask about the desktop (which loads the
// user interface); the answer, once asked, holds for the rest of the run.
TEST(Unattended, AsksAboutTheDesktopOnlyWhenABoxIsDueAndOnce) {
  struct CountingPlatform : FakePlatform {
    int asked = 0;
    bool InteractiveDesktop() override {
      ++asked;
      return false;
    }
  };
  const struct {
    const char* ini;
    bool timesOut;
    int asked;
  } cases[] = {
      {"", false, 0},
      {"", true, 1},                                                 // the time-out's error report
      {"[Options]\nVerbose=1\n[ReplaceOpt]\nOUT=b.exe\n", true, 1},  // two dialogs, one error
  };
  for (const auto& c : cases) {
    CountingPlatform os;
    os.commandLine = "LINK.EXE a.obj /OUT:a.exe";
    if (*c.ini) os.AddFile(kInf, c.ini);
    if (c.timesOut) os.linker.wait = {ProcessWait::Outcome::kTimedOut, 0, 0};
    Main(os);
    EXPECT_EQ(os.asked, c.asked) << c.ini << c.timesOut;
    EXPECT_TRUE(os.boxes.empty());
  }
}

// Every dialog counts as answered with OK: the link runs with the rewritten
// line, and the texts, line by line, go to standard error and to the log
// ahead of what the linker writes. The clipboard is left alone.
TEST(Unattended, DialogsAreTakenAsOkAndTheirTextsWritten) {
  ProgramRun run("[Options]\nShowCmd=1\nVerbose=1\n[ReplaceOpt]\nOUT=b.exe\n");
  run.os.environment["QUILLMERE_UNATTENDED"] = "1";
  EXPECT_EQ(run.Main(), 0u);
  EXPECT_TRUE(run.os.boxes.empty());
  ASSERT_EQ(run.os.started.size(), 1u);
  EXPECT_EQ(run.os.started[0].commandLine, R"("C:\VB98\LINK0.EXE" a.obj /OUT:b.exe)");
  EXPECT_FALSE(run.os.clipboard);
  const std::string texts =
      "Quillmere: Received command line:\r\n"
      "Quillmere: a.obj /OUT:a.exe\r\n"
      "Quillmere: Inf File=C:\\work\\Quillmere.inf\r\n"
      "Quillmere: Linker=C:\\VB98\\LINK0.EXE\r\n"
      "Quillmere: Redirect=True\r\n"
      "Quillmere: OutFile=C:\\work\\Link.log\r\n"
      "Quillmere: Translated command line:\r\n"
      "Quillmere: a.obj /OUT:b.exe\r\n";
  EXPECT_EQ(run.os.stdErrorText, texts);
  EXPECT_EQ(run.Log(), texts + "linked\r\n");
}

// A log that an earlier link left keeps its lines: the texts of this link's
// dialogs and what its linker writes go behind them, the texts first.
TEST(Unattended, TextsGoBehindWhatTheLogAlreadyHolds) {
  ProgramRun run("[Options]\nVerbose=1\n[ReplaceOpt]\nOUT=b.exe\n");
  run.os.environment["QUILLMERE_UNATTENDED"] = "1";
  const std::string earlier = "an earlier link's output, longer than this one's\r\n";
  run.os.AddFile(kLog, earlier);
  EXPECT_EQ(run.Main(), 0u);
  const std::string texts =
      "Quillmere: Inf File=C:\\work\\Quillmere.inf\r\n"
      "Quillmere: Linker=C:\\VB98\\LINK0.EXE\r\n"
      "Quillmere: Redirect=True\r\n"
      "Quillmere: OutFile=C:\\work\\Link.log\r\n"
      "Quillmere: Translated command line:\r\n"
      "Quillmere: a.obj /OUT:b.exe\r\n";
  EXPECT_EQ(run.Log(), earlier + texts + "linked\r\n");
}

// Error reports go the same way and the exit codes stay: the log gets those
// that come once it is open (after what the linker wrote), standard error
// all of them, and a program started without standard error writes only the log.
TEST(Unattended, ErrorsAreWrittenWhereTheyCanBeAndStillFailTheLink) {
  const std::string kMore = "Quillmere: QuillmereTool check --last tells more.\r\n";
  const std::string kLaunchFailed =
      "Quillmere: Error launching 'C:\\VB98\\LINK0.EXE':\r\n"
      "Quillmere: 2 - The system cannot find the file specified.\r\n" +
      kMore;
  const std::string kTimedOut =
      "Quillmere: Error executing Linker 'C:\\VB98\\LINK0.EXE':\r\n"
      "Quillmere:  = &H800407D3 - Linker process 'C:\\VB98\\LINK0.EXE' timed out. It is left "
      "running, process id 4242.\r\n"
      "Quillmere: The linker took longer than LinkerTimeout (500 ms). LinkerTimeout= in [Options] "
      "is set in line 2 of C:\\work\\Quillmere.inf. QuillmereTool check --last tells more.\r\n";
  const std::string kLogRefused =
      "Quillmere: Error creating output file 'C:\\work\\Link.log':\r\n"
      "Quillmere: 5 - Access denied.\r\n" +
      kMore;
  const std::string kUnreadable =
      "Quillmere: Error reading configuration file 'C:\\work\\Quillmere.inf':\r\n"
      "Quillmere: 32 - The process cannot access the file because it is being used by another "
      "process.\r\n" +
      kMore;
  const std::string kItself =
      "Quillmere: Error launching 'C:\\VB98\\LINK0.EXE':\r\n"
      "Quillmere: 2 - The linker to run is Quillmere itself, not the real linker. Put the real "
      "linker back as LINK0.EXE (QuillmereTool install puts it there), or name it with Linker= in "
      "Quillmere.inf.\r\n" +
      kMore;
  const struct {
    const char* name;
    void (*fault)(FakePlatform&);
    bool hasStdError;
    uint32_t exitCode;
    std::string stdError;
    std::string log;
  } cases[] = {
      {"LinkerMissing", [](FakePlatform& os) { os.linker.startError = 2; }, true, 2, kLaunchFailed,
       kLaunchFailed},
      {"TimedOut",
       [](FakePlatform& os) {
         os.linker.wait = {ProcessWait::Outcome::kTimedOut, 0, 0};
       },
       true, 1460, kTimedOut, "linked\r\n" + kTimedOut},
      {"TimedOutWithoutStdError",
       [](FakePlatform& os) {
         os.linker.wait = {ProcessWait::Outcome::kTimedOut, 0, 0};
       },
       false, 1460, "", "linked\r\n" + kTimedOut},
      {"TimedOutMidLine",
       [](FakePlatform& os) {
         os.linker.wait = {ProcessWait::Outcome::kTimedOut, 0, 0};
         os.linker.output = "LNK1104: cannot open file";
       },
       true, 1460, kTimedOut, "LNK1104: cannot open file\r\n" + kTimedOut},
      {"LogCannotBeOpened", [](FakePlatform& os) { os.createLogError = 5; }, true, 5, kLogRefused,
       "<none>"},
      {"LinkerIsQuillmere",
       [](FakePlatform& os) {
         os.AddFile(R"(C:\VB98\LINK0.EXE)");
         os.FindFile(R"(C:\VB98\LINK0.EXE)")->version = {"Quillmere", "Quillmere", "1.0.0"};
       },
       true, 2, kItself, "<none>"},  // refused before the log is opened
      {"ConfigurationUnreadable", [](FakePlatform& os) { os.FindFile(kInf)->readError = 32; }, true,
       32, kUnreadable, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run("[Options]\nLinkerTimeout=500\n");
    run.os.interactiveDesktop = false;
    if (!c.hasStdError) run.os.startStdError = 0;
    c.fault(run.os);
    EXPECT_EQ(run.Main(), c.exitCode);
    EXPECT_TRUE(run.os.boxes.empty());
    EXPECT_EQ(run.os.stdErrorText, c.stdError);
    EXPECT_EQ(run.Log(), c.log);
  }
}

TEST(ReportLines, WritesEachLineThatIsNotBlankBehindTheName) {
  const struct {
    const char* text;
    const char* lines;
  } cases[] = {
      {"Error x:\r\r2 - Gone.\r\n", "Quillmere: Error x:\r\nQuillmere: 2 - Gone.\r\n"},
      {"one\ntwo\r\n\r\nthree", "Quillmere: one\r\nQuillmere: two\r\nQuillmere: three\r\n"},
      {"", ""},
      {"\r \r", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportLines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace quillmere
