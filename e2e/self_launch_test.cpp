// A linker that leads back to Quillmere is never started: a copy of the
// program left as LINK0.EXE, Linker= naming LINK.EXE itself, or a chain
// through another program that starts LINK.EXE again. Each run is held in a
// job, so that a fault cannot start processes without end, and counts them.
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/win32_platform.h"
#include "startup/link_record.h"

namespace e2e {
namespace {

constexpr const char* kPutBack =
    " Put the real linker back as LINK0.EXE (QuillmereTool install puts it there), or name it "
    "with Linker= in Quillmere.inf.";

struct SelfCase {
  const char* name;
  bool copyAsLink0;    // the program copied over the stand-in LINK0.EXE
  const char* config;  // Quillmere.inf in the work folder, empty: none
  const char* linker;  // the linker named in the report
  int linkerLine;      // of Linker= in the Quillmere.inf; 0: the default linker
};

using SelfLaunch = E2eTestWithParam<SelfCase>;

TEST_P(SelfLaunch, IsRefusedAndNothingIsStarted) {
  if (GetParam().copyAsLink0) {
    ASSERT_TRUE(CopyFileA(ProgramExe().c_str(), Link0Exe().c_str(), FALSE)) << GetLastError();
  }
  if (*GetParam().config) WriteConfig(Work(), GetParam().config);
  RunOptions options = Answering({kOk});
  options.contained = true;
  RunResult run = Run("a.obj /OUT:a.exe", options);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Quillmere: Error");
  EXPECT_EQ(run.boxes[0].text, "Error launching '" + Expand(GetParam().linker) +
                                   "':\r\r2 - The linker to run is Quillmere itself, not the "
                                   "real linker." +
                                   kPutBack + "\r" +
                                   WhereToLook(GetParam().linkerLine ? "Linker" : "",
                                               GetParam().linkerLine, Work() + "Quillmere.inf"));
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(Record().runs, 0);
  EXPECT_EQ(run.processes, 1u) << "the program started something";
}

INSTANTIATE_TEST_SUITE_P(Linkers, SelfLaunch,
                         ::testing::Values(SelfCase{"CopyAsLink0", true, "", "<vb>LINK0.EXE", 0},
                                           SelfCase{
                                               "LinkerNamesLinkExe", false,
                                               "[Options]\r\nRedirect=0\r\nLinker=<vb>LINK.EXE\r\n",
                                               "<vb>LINK.EXE", 3}),
                         ByName());

constexpr const char* kInsideAnotherLink =
    "2 - This Quillmere was started inside the link that another Quillmere runs (by its linker, "
    "or by a command of its [AfterLink]), so it does not link: a chain of links would start links "
    "without end. If the linker leads back to Quillmere, put the real linker back as LINK0.EXE "
    "(QuillmereTool install puts it there), or name it with Linker= in Quillmere.inf; if a "
    "command after the link starts a link, take that out of it.";

// LINK0.EXE is a program of another kind that starts LINK.EXE again with the
// same tail. The second Quillmere, unattended so that its report cannot
// block, refuses; its report reaches the log through the handles it was
// given, and its code comes back through the chain.
TEST_F(E2eTest, ChainThroughAnotherProgramStopsAtTheSecondLevel) {
  WriteConfig(Work(), "[Options]\r\nLinkerTimeout=15000\r\n");
  RunOptions options;
  options.env["QUILLMERE_UNATTENDED"] = "1";
  options.env["QM_STUB_RUN"] = LinkExe();
  options.contained = true;
  RunResult run = Run("a.obj /OUT:a.exe", options);
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(Records().size(), 1u) << "the chain went on past the second Quillmere";
  EXPECT_EQ(run.exitCode, 2u);
  const std::string log = ReadFile(Work() + "Link.log").value_or("<no log>");
  const std::string report = "Quillmere: Error launching '" + Link0Exe() +
                             "':\r\nQuillmere: " + kInsideAnotherLink +
                             "\r\nQuillmere: " + WhereToLook("", 0, "") + "\r\n";
  EXPECT_EQ(log, kStubOutput + report);
  EXPECT_EQ(run.processes, 3u);  // Quillmere, LINK0.EXE, Quillmere
}

// A command after the link that starts a link: however it does (through a
// prompt that clears every variable a link sets, detached from it, or a copy
// of LINK.EXE under another name), the second Quillmere is inside the job of
// the first and refuses, so the real linker runs once.
struct ChainCase {
  const char* name;
  const char* command;  // [AfterLink] 1=; <link> for the LINK.EXE it starts
  uint32_t exitCode;    // of the first link
};

class CommandChain : public E2eTestWithParam<ChainCase> {
 protected:
  std::string Copy() const { return Other() + "mylink.exe"; }
  // The records of links written so far: the first link's, the second's.
  std::vector<quillmere::LinkRecord> LinkRecords() const {
    auto os = quillmere::MakeWin32Platform();
    return quillmere::LoadRecords(*os, 100).records;
  }
};

TEST_P(CommandChain, StopsAtTheSecondLink) {
  const ChainCase& c = GetParam();
  ASSERT_TRUE(CopyFileA(LinkExe().c_str(), Copy().c_str(), FALSE)) << GetLastError();
  const std::string link =
      Quoted(std::string(c.name) == "CopyUnderAnotherName" ? Copy() : LinkExe());
  WriteConfig(Work(), "[Options]\r\nLinkerTimeout=15000\r\n[AfterLink]\r\n1=" +
                          Replaced(c.command, "<link>", link) + "\r\n");
  RunOptions options;
  options.env["QUILLMERE_UNATTENDED"] = "1";
  options.contained = true;  // a chain that went on is ended with the run
  // The run's processes are ended once the first link has ended, and the
  // second may end after it (start /b): the test waits for its record first.
  std::vector<quillmere::LinkRecord> records;
  options.whileRunning = [&](void*) {
    records = LinkRecords();
    for (int waited = 0; records.size() < 2 && waited < 20000; waited += 50) {
      Sleep(50);
      records = LinkRecords();
    }
  };
  const RunResult run = Run("a.obj /OUT:a.exe", options);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, c.exitCode);
  ASSERT_EQ(records.size(), 2u) << "the second link left no record, or a third one ran";
  // Either may have ended first.
  const quillmere::LinkRecord& second = records[0].outcome == "refused" ? records[0] : records[1];
  EXPECT_EQ(second.outcome, "refused");
  ASSERT_TRUE(second.message);
  EXPECT_NE(second.message->find(kInsideAnotherLink), std::string::npos) << *second.message;
  EXPECT_EQ(Records().size(), 1u) << "the real linker ran again";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CommandChain,
    ::testing::Values(
        ChainCase{"VariablesCleared",
                  "cmd /c \"set QUILLMERE_DEPTH=&& set QUILLMERE_UNATTENDED=1&& <link> b.obj "
                  "/OUT:b.exe\"",
                  2},
        ChainCase{"ThroughAPrompt", "cmd /c \"<link> b.obj /OUT:b.exe\"", 2},
        // The command ends at once; the second link runs on its own.
        ChainCase{"Detached", "cmd /c start /b \"\" <link> b.obj /OUT:b.exe", 0},
        ChainCase{"CopyUnderAnotherName", "<link> b.obj /OUT:b.exe", 2}),
    ByName());

}  // namespace
}  // namespace e2e
