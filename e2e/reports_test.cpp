// The reports of a link that fails, as the boxes show them and the record
// keeps them: the first lines as always, then one that names the key and the
// line of Quillmere.inf that set the value at fault, when one did, and where
// to learn more.
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/win32_platform.h"
#include "startup/link_record.h"

namespace e2e {
namespace {

constexpr uint32_t kFileNotFound = 2;

class Reports : public E2eTest {
 protected:
  std::string Inf() const { return Project() + "Quillmere.inf"; }
  quillmere::LinkRecord LastRecord() {
    auto os = quillmere::MakeWin32Platform();
    const std::vector<quillmere::LinkRecord> records = quillmere::LoadRecords(*os, 1).records;
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? quillmere::LinkRecord() : records[0];
  }
};

struct ReportCase {
  const char* name;
  const char* config;  // nullptr: none
  const char* linker;  // the one the report names
  const char* text;    // nullptr: the system's text for the code
  const char* key;     // the key named, in [Options]; "": none
  int line;
  const char* outcome;
  bool noDefaultLinker;  // LINK0.EXE beside LINK.EXE is taken away
};

using FailureReport = E2eTestWithParam<ReportCase>;

TEST_P(FailureReport, NamesTheKeyAndItsLine) {
  const ReportCase& c = GetParam();
  if (c.config) WriteConfig(Project(), c.config);
  if (c.noDefaultLinker) {
    ASSERT_TRUE(DeleteFileA(Link0Exe().c_str())) << GetLastError();
  }
  const RunResult run = Run(Quoted(Project() + "Form1.OBJ"), Answering({kOk}));
  const std::string report =
      ErrorReport("Error launching '" + Expand(c.linker) + "':", kFileNotFound,
                  c.text ? c.text : SystemText(kFileNotFound),
                  WhereToLook(c.key, c.line, Project() + "Quillmere.inf"));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, report);
  EXPECT_EQ(run.exitCode, kFileNotFound);
  EXPECT_EQ(Record().runs, 0);
  auto os = quillmere::MakeWin32Platform();
  const std::vector<quillmere::LinkRecord> records = quillmere::LoadRecords(*os, 1).records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].outcome, c.outcome);
  EXPECT_EQ(records[0].message, WithLfBreaks(report));
}

constexpr const char* kItself =
    "The linker to run is Quillmere itself, not the real linker. Put the real linker back as "
    "LINK0.EXE (QuillmereTool install puts it there), or name it with Linker= in Quillmere.inf.";

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureReport,
    ::testing::Values(ReportCase{"LinkerNamedThatIsMissing",
                                 "[Options]\r\nRedirect=0\r\nLinker=<other>LINK0.EXE\r\n",
                                 "<other>LINK0.EXE", nullptr, "Linker", 3, "failed", false},
                      ReportCase{"LinkerNamedBelowACommentAndABlankLine",
                                 "; the linker\r\n[Options]\r\n\r\n  Linker = <other>LINK0.EXE\r\n",
                                 "<other>LINK0.EXE", nullptr, "Linker", 4, "failed", false},
                      ReportCase{"DefaultLinkerMissing", nullptr, "<vb>LINK0.EXE", nullptr, "", 0,
                                 "failed", true},
                      ReportCase{"DefaultLinkerMissingWithAFile", "[Options]\r\nRedirect=0\r\n",
                                 "<vb>LINK0.EXE", nullptr, "", 0, "failed", true},
                      ReportCase{"LinkerThatIsQuillmere",
                                 "[Options]\r\nRedirect=0\r\nLinker=<vb>LINK.EXE\r\n",
                                 "<vb>LINK.EXE", kItself, "Linker", 3, "refused", false}),
    ByName());

// A log that is a program is refused before anything is opened: the real
// linker, the running LINK.EXE and any file that begins as a program stay
// byte for byte as they were, and the linker does not run.
TEST_F(Reports, ALogThatIsAProgramIsRefusedAndTheFileLeftAsItWas) {
  WriteFile(Project() + "tool.log", ReadFile(Link0Exe()).value_or(""));
  for (const char* log : {"<vb>LINK0.EXE", "<vb>LINK.EXE", "<proj>tool.log"}) {
    SCOPED_TRACE(log);
    const std::string path = Expand(log);
    const std::string before = ReadFile(path).value_or("");
    ASSERT_EQ(before.substr(0, 2), "MZ");
    WriteConfig(Project(), std::string("[Options]\r\nRedirect=1\r\nOutFile=") + log + "\r\n");
    const RunResult run = Run(Quoted(Project() + "Form1.OBJ"), Answering({kOk}));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 5u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_NE(run.boxes[0].text.find("Error opening the log '" + path + "'"), std::string::npos)
        << run.boxes[0].text;
    EXPECT_NE(run.boxes[0].text.find("the link does not run and the file is left as it was"),
              std::string::npos)
        << run.boxes[0].text;
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Record().runs, 0);
  }
}

// The time-out also says in plain words what ran out.
TEST_F(Reports, TimeOutSaysTheLinkerTookLongerThanLinkerTimeout) {
  WriteConfig(Project(), "[Options]\r\nRedirect=0\r\nLinkerTimeout=300\r\n");
  RunOptions options = Answering({kOk});
  options.env["QM_STUB_SLEEP_MS"] = kRunsUntilEnded;
  const RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  const StubRecord linker = WaitForRecord();
  ASSERT_EQ(linker.runs, 1);
  EXPECT_TRUE(EndLeftoverProcess(linker.pid));
  const std::string report =
      "Error executing Linker '" + Link0Exe() + "':\r\r = &H800407D3 - Linker process '" +
      Link0Exe() + "' timed out. It is left running, process id " + std::to_string(linker.pid) +
      ".\rThe linker took longer than LinkerTimeout (300 ms). " +
      WhereToLook("LinkerTimeout", 3, Inf());
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, report);
  EXPECT_EQ(run.exitCode, 1460u);  // ERROR_TIMEOUT
  const quillmere::LinkRecord record = LastRecord();
  EXPECT_EQ(record.outcome, "timed out");
  EXPECT_EQ(record.message, WithLfBreaks(report));
}

// A linker that fails with its output in the log: the record keeps the end
// of what this link's linker wrote there, not what earlier links did, and no
// message, since Quillmere reported nothing.
TEST_F(Reports, FailedLinkKeepsTheEndOfTheLinkersOutput) {
  WriteConfig(Project(), "[Options]\r\n");
  WriteFile(Project() + "Link.log", "an earlier link's line\r\n");
  RunOptions options;
  options.env["QM_STUB_EXIT"] = "1120";
  options.env["QM_STUB_PARTIAL"] = "Project1.exe : fatal error LNK1120: 1 unresolved externals";
  EXPECT_EQ(Run(Quoted(Project() + "Form1.OBJ"), options).exitCode, 1120u);
  const quillmere::LinkRecord record = LastRecord();
  EXPECT_EQ(record.outcome, "linker failed");
  EXPECT_EQ(record.message, std::nullopt);
  EXPECT_EQ(record.outputTail, (std::vector<std::string>{
                                   "stub stdout", "stub stderr",
                                   "Project1.exe : fatal error LNK1120: 1 unresolved externals"}));
}

}  // namespace
}  // namespace e2e
