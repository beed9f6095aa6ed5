#include "startup/after_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_samples.h"
#include "platform/fake_platform.h"
#include "startup/link_plan.h"
#include "startup/link_record.h"

namespace quillmere {
namespace {

TEST(OutputImage, IsTheLastOutElseTheFirstObjectsNameInTheCurrentFolder) {
  const struct {
    const char* line;
    const char* image;
  } cases[] = {
      {R"(main.obj /OUT:app.exe)", R"(C:\work\app.exe)"},
      {R"("C:\a b\main.obj" "/OUT:C:\My Apps\App One.exe")", R"(C:\My Apps\App One.exe)"},
      {R"(main.obj /out:"D:\x y\app.exe")", R"(D:\x y\app.exe)"},
      {R"(/OUT:first.exe main.obj -OUT:second.exe)", R"(C:\work\second.exe)"},
      {R"(/OUT: main.obj)", R"(C:\work\main.exe)"},
      {R"(kernel32.lib "C:\a b\Form1.OBJ" main.obj)", R"(C:\work\Form1.exe)"},
      {R"(C:\proj\Module1.obj /DLL /DEF:m.def)", R"(C:\work\Module1.dll)"},
      {R"(/OUTPUT:x.exe main.obj)", R"(C:\work\main.exe)"},
      {R"(kernel32.lib /DLL)", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    FakePlatform os;
    EXPECT_EQ(OutputImage(os, LinkerLine(os, os, os, c.line)), c.image) << c.line;
  }
}

// The program runs as C:\VB98\LINK.EXE in C:\work with a Quillmere.inf there;
// C:\Tools is on the PATH and holds the commands' programs.
struct AfterLinkRun {
  explicit AfterLinkRun(const std::string& section, const std::string& options = "") {
    os.commandLine = R"("C:\VB98\LINK.EXE" main.obj /OUT:C:\out\app.exe)";
    os.environment["PATH"] = R"(C:\Windows;C:\Tools)";
    os.environment["CERT"] = R"(C:\keys\me.pfx)";
    os.environment["LOCALAPPDATA"] = R"(C:\AppData)";
    os.AddFolder("C:\\AppData");
    for (const char* program : {R"(C:\Tools\sign.exe)", R"(C:\Tools\copy.exe)"})
      os.AddFile(program);
    os.AddFile(R"(C:\work\Quillmere.inf)", "[Options]\nRedirect=0\n" + options + section);
  }
  uint32_t Run() { return Main(os); }
  LinkRecord Record() {
    // With no record an empty one comes back, so a test fails on its comparisons instead of
    // reading past the end.
    const std::vector<LinkRecord> records = LoadRecords(os, 1).records;
    return records.empty() ? LinkRecord() : records[0];
  }
  FakePlatform os;
};

const std::string kTwoCommands =
    "[AfterLink]\n1=sign /f %CERT% \"%QUILLMERE_OUT%\"\n2=\"C:\\Tools\\copy.exe\" a b\n";

TEST(AfterLink, RunsEachCommandInOrderAfterTheLinkWithTheImage) {
  AfterLinkRun run(kTwoCommands);
  EXPECT_EQ(run.Run(), 0u);
  ASSERT_EQ(run.os.started.size(), 3u);
  EXPECT_EQ(run.os.started[1].application, R"(C:\Tools\sign.exe)");
  // The image shows up here because AfterLinkCommands sets QUILLMERE_OUT before it expands the
  // line.
  EXPECT_EQ(run.os.started[1].commandLine, R"(sign /f C:\keys\me.pfx "C:\out\app.exe")");
  EXPECT_EQ(run.os.started[2].application, R"(C:\Tools\copy.exe)");
  EXPECT_EQ(run.os.started[2].commandLine, R"("C:\Tools\copy.exe" a b)");
  // The linker's environment stays as it was; the commands get the image.
  EXPECT_FALSE(run.os.startEnvironments[0].count(kOutputVariable));
  for (size_t i : {1u, 2u})
    EXPECT_EQ(run.os.startEnvironments[i].at(kOutputVariable), R"(C:\out\app.exe)");
  EXPECT_EQ(run.os.waits, (std::vector<int32_t>{60000, 60000, 60000}));
  EXPECT_TRUE(run.os.boxes.empty());
  const LinkRecord record = run.Record();
  EXPECT_EQ(record.outcome, kOutcomeLinked);
  EXPECT_EQ(record.afterLink,
            (std::vector<RecordedCommand>{{R"(sign /f C:\keys\me.pfx "C:\out\app.exe")", 0, 0},
                                          {R"("C:\Tools\copy.exe" a b)", 0, 0}}));
}

// A line whose names the ANSI code page cannot hold reaches the linker as
// the caller wrote it; so does the image's path the commands get, in their
// wide environment, where the ANSI line holds look-alikes.
TEST(AfterLink, TheImageNamedBeyondTheCodePageReachesTheCommandsExactly) {
  const struct {
    const char* tail;
    const char* image;
  } cases[] = {{"main.obj /OUT:C:\\out\\\u65e5\u672c.exe", "C:\\out\\\u65e5\u672c.exe"},
               {"\"\u65e5\u672c.obj\" /DLL", "C:\\work\\\u65e5\u672c.dll"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    AfterLinkRun run(kTwoCommands);
    run.os.commandLine = "\"C:\\VB98\\LINK.EXE\" " + std::string(c.tail);
    run.os.commandLineTailIsExact = false;
    run.os.commandLineTailUtf8 = c.tail;
    EXPECT_EQ(run.Run(), 0u);
    EXPECT_EQ(run.os.environmentUtf8[kOutputVariable], c.image);
    EXPECT_FALSE(run.os.environment.count(kOutputVariable));
  }
}

// The first command that fails fails the link with its own exit code; the
// record says which ran and how each ended.
TEST(AfterLink, TheFirstCommandThatFailsFailsTheLink) {
  AfterLinkRun run(kTwoCommands);
  run.os.laterProcesses = {{0, {ProcessWait::Outcome::kExited, 0xE0434352, 0}, {}}};
  EXPECT_EQ(run.Run(), 0xE0434352u);
  EXPECT_EQ(run.os.started.size(), 2u);
  ASSERT_EQ(run.os.boxes.size(), 1u);
  EXPECT_NE(run.os.boxes[0].text.find("in line 4 of C:\\work\\Quillmere.inf."), std::string::npos);
  const LinkRecord record = run.Record();
  EXPECT_EQ(record.outcome, kOutcomeCommandFailed);
  EXPECT_EQ(record.exitCode, 0xE0434352u);
  ASSERT_EQ(record.afterLink.size(), 1u);
  EXPECT_EQ(record.afterLink[0].exitCode, 0xE0434352u);
}

// With a log, the record keeps what the linker wrote there, not what the
// commands after it did, and the report of the command that failed.
TEST(AfterLink, TheRecordKeepsTheLinkersOutputAndTheCommandsReport) {
  AfterLinkRun run(kTwoCommands);
  // The file is written again without Redirect=0, so that this run has a log.
  run.os.AddFile(R"(C:\work\Quillmere.inf)", "[Options]\n" + kTwoCommands);
  run.os.linker.output = "linked\r\n";
  run.os.laterProcesses = {{0, {ProcessWait::Outcome::kExited, 5, 0}, "signing failed\r\n"}};
  EXPECT_EQ(run.Run(), 5u);
  ASSERT_EQ(run.os.boxes.size(), 1u);
  const LinkRecord record = run.Record();
  EXPECT_EQ(record.outputTail, std::vector<std::string>{"linked"});
  std::string box = run.os.boxes[0].text;
  // The box breaks its lines with \r and the record with \n. Each pass turns one \r into \n, so
  // the loop ends when none is left.
  for (size_t at = box.find('\r'); at != std::string::npos; at = box.find('\r')) box[at] = '\n';
  EXPECT_EQ(record.message, box);
}

// Only a link that went well has commands after it; without the section a
// link is what it always was.
TEST(AfterLink, RunsNothingAfterALinkThatFailedOrWithoutTheSection) {
  // 1460 is the Windows code for a timeout. In the last case the empty entry 1 ends the list, so
  // 2=sign does not run either.
  const struct {
    const char* name;
    std::string section;
    ProcessWait linker;
    uint32_t exitCode;
  } cases[] = {
      {"linker failed", kTwoCommands, {ProcessWait::Outcome::kExited, 3, 0}, 3},
      {"timed out", kTwoCommands, {ProcessWait::Outcome::kTimedOut, 0, 0}, 1460},
      {"no section", "", {ProcessWait::Outcome::kExited, 0, 0}, 0},
      {"empty first entry", "[AfterLink]\n1=\n2=sign\n", {ProcessWait::Outcome::kExited, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    AfterLinkRun run(c.section);
    run.os.linker.wait = c.linker;
    EXPECT_EQ(run.Run(), c.exitCode) << c.name;
    EXPECT_EQ(run.os.started.size(), 1u) << c.name;
    // RunAfterLink returns before it reaches AfterLinkCommands in these cases, so the variable is
    // not set.
    EXPECT_FALSE(run.os.environment.count(kOutputVariable)) << c.name;
    EXPECT_TRUE(run.Record().afterLink.empty()) << c.name;
  }
}

// QUILLMERE_OUT names the image of a /OUT: inside a response file.
TEST(AfterLink, TheImageOfAResponseFile) {
  AfterLinkRun run(kTwoCommands);
  run.os.commandLine = R"("C:\VB98\LINK.EXE" @P.rsp)";
  run.os.AddFile(R"(C:\work\P.rsp)", "main.obj\r\n/OUT:\"C:\\out dir\\P.exe\"\r\n");
  EXPECT_EQ(run.Run(), 0u);
  ASSERT_EQ(run.os.started.size(), 3u);
  EXPECT_EQ(run.os.started[0].commandLine, R"("C:\VB98\LINK0.EXE" @P.rsp)");
  EXPECT_EQ(run.os.startEnvironments[1].at(kOutputVariable), R"(C:\out dir\P.exe)");
}

// The steps after the link need the line's options: a response file they
// cannot read fails the link after it, naming the file and the reason,
// whichever step needs it first; nothing after it runs.
TEST(AfterLink, AnUnreadResponseFileFailsTheLinkNamingIt) {
  const struct {
    const char* name;
    std::string section;
    const char* step;
  } cases[] = {
      {"commands", kTwoCommands, "[AfterLink]"},
      {"image", "[Image]\nNxCompat=1\n" + kTwoCommands, "[Image]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AfterLinkRun run(c.section);
    run.os.commandLine = R"("C:\VB98\LINK.EXE" main.obj @held.rsp)";
    run.os.systemMessages[32] = "The file is in use.\r\n";
    run.os.AddFile(R"(C:\work\held.rsp)", "/OUT:x.exe");
    run.os.disk[run.os.Key(R"(C:\work\held.rsp)")].readError = 32;
    EXPECT_EQ(run.Run(), 32u);
    EXPECT_EQ(run.os.started.size(), 1u);
    ASSERT_EQ(run.os.boxes.size(), 1u);
    const std::string& box = run.os.boxes[0].text;
    EXPECT_NE(box.find(std::string("in ") + c.step + " of C:\\work\\Quillmere.inf"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("The response file C:\\work\\held.rsp (@held.rsp on the command line) "
                       "cannot be read: The file is in use. Quillmere cannot tell which options "
                       "the linker read, so " +
                       std::string(c.step) + " did not run, and the link fails."),
              std::string::npos)
        << box;
    EXPECT_EQ(run.Record().outcome, kOutcomeFailed);
  }
}

// An image that DynamicBase cannot be applied to for want of relocations:
// the report names the option of the line, as the linker read it, that
// stripped them, or says that the linker did so of its own accord.
TEST(AfterLink, TheReportNamesTheFixedThatStrippedTheRelocations) {
  const struct {
    const char* tail;
    const char* says;
  } cases[] = {
      {"main.obj /OUT:app.exe /FIXED", "The option /FIXED on the command line stripped them"},
      {"main.obj /OUT:app.exe -Fixed:yes", "The option -Fixed:yes on the command line"},
      {"main.obj @P.rsp", "The option /FIXED on the command line stripped them"},
      {"main.obj /OUT:app.exe", "The linker stripped them of its own accord."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    AfterLinkRun run("[Image]\nDynamicBase=1\n");
    run.os.commandLine = std::string(R"("C:\VB98\LINK.EXE" )") + c.tail;
    run.os.AddFile(R"(C:\work\P.rsp)", "/OUT:app.exe /FIXED");
    run.os.linker.writes[R"(C:\work\app.exe)"] =
        samples::SampleImage({.relocationsStripped = true});
    EXPECT_EQ(run.Run(), 193u);
    ASSERT_EQ(run.os.boxes.size(), 1u);
    EXPECT_NE(run.os.boxes[0].text.find(c.says), std::string::npos) << run.os.boxes[0].text;
  }
}

TEST(AfterLink, AProgramFoundNowhereFailsTheLinkNamingIt) {
  AfterLinkRun run("[AfterLink]\n1=signtool sign x\n");
  // 2 is the Windows code for a file not found. The one process started is the linker, because a
  // command's program is looked up only after the link.
  EXPECT_EQ(run.Run(), 2u);
  EXPECT_EQ(run.os.started.size(), 1u);
  ASSERT_EQ(run.os.boxes.size(), 1u);
  EXPECT_NE(run.os.boxes[0].text.find("'signtool sign x' is found nowhere"), std::string::npos);
}

}  // namespace
}  // namespace quillmere
