// A linker that leads back to Quillmere is never started: a copy of the
// program left as LINK0.EXE, Linker= naming LINK.EXE itself, or a chain
// through another program that starts LINK.EXE again. Each run is held in a
// job, so that a fault cannot start processes without end, and counts them.
#include <windows.h>

#include <string>

#include "e2e/e2e_support.h"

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
  const std::string report =
      "Quillmere: Error launching '" + Link0Exe() + "':\r\nQuillmere: 2 - This Quillmere was " +
      "started by the linker that another Quillmere ran, so the linker leads back to Quillmere, " +
      "not to the real linker." + kPutBack + "\r\nQuillmere: " + WhereToLook("", 0, "") + "\r\n";
  EXPECT_EQ(log, kStubOutput + report);
  EXPECT_EQ(run.processes, 3u);  // Quillmere, LINK0.EXE, Quillmere
}

}  // namespace
}  // namespace e2e
