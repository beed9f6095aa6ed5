// A linker or a command that crashes ends the link at once with the crash's
// code, in a report that says it crashed: neither Wine's debugger nor the
// system's crash box holds it, and nothing of the link is left running.
#include <windows.h>

#include <cstdio>
#include <string>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr uint32_t kAccessViolation = 0xC0000005;

// How long a crash took to end the link: printed against the goal of five
// seconds, never asserted (the bound of the run is the test's).
void PrintTime(const char* what, DWORD start, DWORD atBox) {
  std::printf("%s: the report came %lu ms after the start (goal: within 5000 ms)\n", what,
              static_cast<unsigned long>(atBox - start));
}

struct CrashCase {
  const char* name;
  const char* stubCrash;  // QM_STUB_CRASH for the linker; empty: it links
  const char* command;    // [AfterLink] 1=, <cmd> for the command's program; empty: none
  const char* report;     // behind "Error"; <vb>, <cmd>, <work> expanded
};

class CrashTest : public E2eTestWithParam<CrashCase> {
 protected:
  std::string Command() const { return Other() + "after command.exe"; }
  std::string Expanded(std::string text) const {
    return Expand(Replaced(std::move(text), "<cmd>", Quoted(Command())));
  }
};

TEST_P(CrashTest, EndsTheLinkWithTheCrashsCode) {
  const CrashCase& c = GetParam();
  ASSERT_TRUE(CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), Command().c_str(), FALSE));
  // Far beyond the run's bound: only the crash can end the link in time.
  std::string inf = "[Options]\r\nRedirect=0\r\nLinkerTimeout=120000\r\n";
  if (*c.command) inf += "[AfterLink]\r\n1=" + Expanded(c.command) + "\r\n";
  WriteConfig(Work(), inf);
  RunOptions options = Answering({kOk});
  if (*c.stubCrash) options.env["QM_STUB_CRASH"] = c.stubCrash;
  options.contained = true;
  // The crash ends the link in well under a second when the machine is
  // quiet; the bound only tells a link that the crash did not end from one
  // that a busy machine slowed, and stays far below LinkerTimeout.
  options.boundMs = 60000;
  const DWORD start = GetTickCount();
  DWORD atBox = 0;
  options.whileOpen = [&](const Box&) { atBox = GetTickCount(); };
  const RunResult run = Run("Form1.OBJ /OUT:App.exe", options);
  ASSERT_TRUE(run.finished);
  PrintTime(c.name, start, atBox);
  EXPECT_EQ(run.exitCode, kAccessViolation);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Quillmere: Error");
  EXPECT_EQ(run.boxes[0].text, "Error" + Expanded(c.report));
  EXPECT_EQ(run.stillRunning, 0u) << "a process of the link, or a debugger, is left running";
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashTest,
    ::testing::Values(
        CrashCase{"Linker", "1", "",
                  " executing Linker '<vb>LINK0.EXE':\r\r = &HC0000005 - The linker crashed (an "
                  "access violation), so the link fails with the crash's code.\rQuillmereTool "
                  "check --last tells more."},
        CrashCase{"Command", "", "<cmd> crash",
                  " after the link, in [AfterLink] 1:\r\r = &HC0000005 - The command '<cmd> "
                  "crash' crashed (an access violation), so the link fails with the crash's code. "
                  "Mend the command, or take it out of [AfterLink].\r1= in [AfterLink] is set in "
                  "line 5 of <work>Quillmere.inf. QuillmereTool check --last tells more."},
        // The program a command started crashes: the command ends with its code.
        CrashCase{"ProgramOfACommand", "", "cmd /c \"<cmd> crash\"",
                  " after the link, in [AfterLink] 1:\r\r = &HC0000005 - The command 'cmd /c "
                  "\"<cmd> crash\"' crashed (an access violation), so the link fails with the "
                  "crash's code. Mend the command, or take it out of [AfterLink].\r1= in "
                  "[AfterLink] is set in line 5 of <work>Quillmere.inf. QuillmereTool check "
                  "--last tells more."}),
    ByName());

}  // namespace
}  // namespace e2e
