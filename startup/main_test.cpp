#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/fake_platform.h"
#include "startup/link_plan.h"
#include "startup/link_record.h"

namespace quillmere {
namespace {

// The program runs as C:\VB98\LINK.EXE in C:\work; the fake linker ends with 3.
struct MainRun {
  // The tail follows the quoted program name and two blanks, so each run also goes through the
  // cutting off of that name.
  explicit MainRun(const std::string& tail) {
    os.commandLine = "\"C:\\VB98\\LINK.EXE\"  " + tail;
    os.linker.wait = {ProcessWait::Outcome::kExited, 3, 0};
  }
  uint32_t Run() { return Main(os); }
  FakePlatform os;
};

TEST(CommandLineTail, DropsTheProgramNameAndTheBlanksBehindIt) {
  // Blanks are dropped only between the name and the first argument; those at the end and between
  // arguments stay. A quote that is never closed makes the whole line the name, so the tail is
  // empty.
  const struct {
    const char* line;
    const char* tail;
  } cases[] = {
      {R"("C:\VB98\LINK.EXE"  a.obj  /OUT:x )", R"(a.obj  /OUT:x )"},
      {"LINK.EXE\t a.obj", "a.obj"},
      {R"("C:\My Tools\LINK.EXE"/OUT:x a.obj)", "/OUT:x a.obj"},  // no blank behind the quote
      {R"(C:\VB98\LINK.EXE "a b.obj")", R"("a b.obj")"},
      {"LINK.EXE", ""},
      {"LINK.EXE   ", ""},
      {R"("C:\unclosed a.obj)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineTail(c.line), c.tail) << c.line;
}

// Uneven blanks, one at the end, and a quoted path with a blank in it: a line that was taken apart
// and joined again differs visibly from one passed on untouched.
constexpr const char* kTail = R"(  main.obj   "C:\a b\util.obj" /OUT:app.exe )";

TEST(Main, WithoutConfigurationPassesTheLineThrough) {
  MainRun run(kTail);
  EXPECT_EQ(run.Run(), 3u);
  ASSERT_EQ(run.os.started.size(), 1u);
  EXPECT_EQ(run.os.started[0].application, R"(C:\VB98\LINK0.EXE)");
  EXPECT_EQ(run.os.started[0].commandLine, std::string(R"("C:\VB98\LINK0.EXE" )") +
                                               R"(main.obj   "C:\a b\util.obj" /OUT:app.exe )");
  EXPECT_FALSE(run.os.started[0].stdHandles);
  // The time limit when no configuration sets one, in milliseconds.
  EXPECT_EQ(run.os.waits, std::vector<int32_t>{60000});
  EXPECT_TRUE(run.os.boxes.empty());
}

TEST(Main, ConfigurationThatChangesSomethingHandsOnTheRejoinedLine) {
  MainRun run(kTail);
  run.os.AddFile(R"(C:\work\Quillmere.inf)",
                 "[Options]\nLinkerTimeout=5000\n[ReplaceOpt]\nOUT=new.exe\n");
  EXPECT_EQ(run.Run(), 3u);
  ASSERT_EQ(run.os.started.size(), 1u);
  // The line is joined anew from its arguments: single blanks, none at the end, and the quotes
  // kept around the path that needs them.
  EXPECT_EQ(run.os.started[0].commandLine,
            R"("C:\VB98\LINK0.EXE" main.obj "C:\a b\util.obj" /OUT:new.exe)");
  EXPECT_TRUE(run.os.started[0].stdHandles);  // Redirect defaults to True
  EXPECT_TRUE(run.os.FindFile(R"(C:\work\Link.log)"));
  EXPECT_EQ(run.os.waits, std::vector<int32_t>{5000});
}

TEST(Main, CancelEndsWithZeroAndLinksNothing) {
  MainRun run(kTail);
  run.os.AddFile(R"(C:\work\Quillmere.inf)", "[Options]\nVerbose=1\n");
  run.os.answers = {kIdCancel};
  EXPECT_EQ(run.Run(), 0u);
  EXPECT_TRUE(run.os.started.empty());
  // Cancelling comes before the log is begun, so no log may be left behind.
  EXPECT_FALSE(run.os.FindFile(R"(C:\work\Link.log)"));
}

// A configuration file held by another program reads as empty: rather than
// link without the user's rules, the run fails with the system's reason.
TEST(Main, ConfigurationThatCannotBeReadFailsWithTheSystemCode) {
  MainRun run(kTail);
  const std::string inf = R"(C:\work\Quillmere.inf)";
  run.os.AddFile(inf, "[Options]\nVerbose=1\n");  // a log and a dialog, were it read
  run.os.FindFile(inf)->readError = 32;           // ERROR_SHARING_VIOLATION
  // The exit code is the system's own error number, so a build that calls the program sees a
  // failure.
  EXPECT_EQ(run.Run(), 32u);
  ASSERT_EQ(run.os.boxes.size(), 1u);
  EXPECT_EQ(run.os.boxes[0].text,
            "Error reading configuration file 'C:\\work\\Quillmere.inf':\r\r32 - The process "
            "cannot access the file because it is being used by another process.\r\n"
            "QuillmereTool check --last tells more.");
  EXPECT_EQ(run.os.boxes[0].caption, "Quillmere: Error");
  EXPECT_TRUE(run.os.started.empty());
  EXPECT_FALSE(run.os.FindFile(R"(C:\work\Link.log)"));
}

// What Main did not expect is reported as any failure is, by a box or, with
// nobody at the desktop, by lines on standard error, recorded as a failed
// link, and never ends the process with a code that reads as success.
TEST(GuardedMain, ReportsAFailureThatEscapesMain) {
  struct ThrowingPlatform : FakePlatform {
    bool standard = true;
    std::string RawCommandLine() override {
      if (standard) throw std::runtime_error("out of disk");
      throw 42;
    }
  };
  const std::string kCause =
      " - Quillmere stopped on an unexpected failure (%), and the link did not finish. Link "
      "again; if it fails the same way, report it with the command line and the Quillmere.inf of "
      "the link.";
  const struct {
    const char* name;
    bool standard;
    bool desktop;
    std::string what;
  } cases[] = {
      {"StandardExceptionInABox", true, true, "out of disk"},
      {"OtherExceptionInABox", false, true, "of an unknown kind"},
      {"Unattended", true, false, "out of disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThrowingPlatform os;
    os.standard = c.standard;
    os.interactiveDesktop = c.desktop;
    os.environment["LOCALAPPDATA"] = "C:\\AppData";
    os.AddFolder("C:");
    os.AddFolder("C:\\AppData");
    EXPECT_EQ(GuardedMain(os), 1359u);  // ERROR_INTERNAL_ERROR
    const std::size_t at = kCause.find('%');
    const std::string cause = kCause.substr(0, at) + c.what + kCause.substr(at + 1);
    EXPECT_TRUE(os.started.empty());
    const std::vector<LinkRecord> records = LoadRecords(os, 10).records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "failed");
    EXPECT_EQ(records[0].exitCode, 1359u);
    EXPECT_EQ(records[0].message, "Error in Quillmere:\n\n1359" + cause);
    if (c.desktop) {
      ASSERT_EQ(os.boxes.size(), 1u);
      EXPECT_EQ(os.boxes[0].caption, "Quillmere: Error");
      EXPECT_EQ(os.boxes[0].text, "Error in Quillmere:\r\r1359" + cause);
      EXPECT_TRUE(os.stdErrorText.empty());
    } else {
      EXPECT_TRUE(os.boxes.empty());
      EXPECT_EQ(os.stdErrorText,
                "Quillmere: Error in Quillmere:\r\nQuillmere: 1359" + cause + "\r\n");
    }
  }
}

TEST(GuardedMain, IsMainWhenNothingEscapes) {
  MainRun run(kTail);
  // The linker's 3 must come through unchanged when there is nothing to report.
  EXPECT_EQ(GuardedMain(run.os), 3u);
  EXPECT_EQ(run.os.started.size(), 1u);
  EXPECT_TRUE(run.os.boxes.empty());
}

}  // namespace
}  // namespace quillmere
