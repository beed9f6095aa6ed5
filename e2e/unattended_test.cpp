// Links with nobody at the desktop (QUILLMERE_UNATTENDED=1): no box is ever
// shown, the dialogs count as answered with OK, and every text a box would
// have shown is written as lines to the program's standard error and to the
// log; a link that fails still ends with its non-zero code, within the bound.
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/win32_platform.h"
#include "startup/link_record.h"

namespace e2e {
namespace {

class Unattended : public E2eTest {
 protected:
  std::string StdErrorFile() const { return Root() + "stderr.txt"; }
  std::string Log() const { return ReadFile(Project() + "Link.log").value_or("<no log>"); }
  std::string StdError() const { return ReadFile(StdErrorFile()).value_or("<no file>"); }

  // Expects no box at all: the watcher reports any box it sees as a failure.
  RunResult RunUnattended(const std::string& tail, RunOptions options = {}) {
    options.env["QUILLMERE_UNATTENDED"] = "1";
    options.stdErrorFile = StdErrorFile();
    RunResult run = Run(tail, options);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.boxes.empty()) << "a box was shown";
    return run;
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "Quillmere: " + line + "\r\n";
  return text;
}

TEST_F(Unattended, DialogsLinkWithoutABoxAndTheirTextsLandInTheLog) {
  WriteConfig(Project(),
              "[Options]\r\nShowCmd=1\r\nVerbose=1\r\n[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " /SUBSYSTEM:WINDOWS";
  const std::string rewritten = Quoted(Project() + "Form1.OBJ") + " /SUBSYSTEM:CONSOLE";
  RunResult run = RunUnattended(tail);
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " " + rewritten);
  const std::string texts =
      Lines({"Received command line:", tail, "Inf File=" + Project() + "Quillmere.inf",
             "Linker=" + Link0Exe(), "Redirect=True", "OutFile=" + Project() + "Link.log",
             "Translated command line:", rewritten});
  EXPECT_EQ(Log(), texts + kStubOutput);
  EXPECT_EQ(StdError(), texts);
}

// A log that earlier links left keeps its lines: this link's texts and its
// linker's output go behind them.
TEST_F(Unattended, VerboseLinkKeepsTheLinesAlreadyInTheLog) {
  WriteConfig(Project(), "[Options]\r\nVerbose=1\r\n");
  const std::string earlier = "an earlier link's output\r\n" + std::string(4096, 'x') + "\r\n";
  WriteFile(Project() + "Link.log", earlier);
  RunResult run = RunUnattended(Quoted(Project() + "Form1.OBJ"));
  EXPECT_EQ(run.exitCode, 0u);
  const std::string texts =
      Lines({"Inf File=" + Project() + "Quillmere.inf", "Linker=" + Link0Exe(), "Redirect=True",
             "OutFile=" + Project() + "Link.log"});
  EXPECT_EQ(Log(), earlier + texts + kStubOutput);
}

// The first line of an error report exactly, the second with the code and
// whatever text the system gives for it.
void ExpectReport(const std::string& written, const std::string& first, const std::string& code) {
  const std::string head = Lines({first}) + "Quillmere: " + code + " - ";
  EXPECT_NE(written.find(head), std::string::npos) << written;
}

TEST_F(Unattended, MissingLinkerFailsWithItsTextInTheLogAndOnStandardError) {
  const std::string linker = Other() + "LINK0.EXE";
  WriteConfig(Project(), "[Options]\r\nLinker=" + linker + "\r\n");
  RunResult run = RunUnattended(Quoted(Project() + "Form1.OBJ"));
  EXPECT_EQ(run.exitCode, 2u);  // ERROR_FILE_NOT_FOUND
  EXPECT_EQ(Record().runs, 0);
  ExpectReport(Log(), "Error launching '" + linker + "':", "2");
  ExpectReport(StdError(), "Error launching '" + linker + "':", "2");
  const std::string last = Lines({WhereToLook("Linker", 2, Project() + "Quillmere.inf")});
  EXPECT_NE(Log().find(last), std::string::npos) << Log();
  EXPECT_NE(StdError().find(last), std::string::npos) << StdError();
}

// The linker goes on after the time-out, midway through a line of its own:
// the report starts on a line of its own.
TEST_F(Unattended, TimeOutFailsWithinTheLimitWithItsTextAfterTheLinkerOutput) {
  WriteConfig(Project(), "[Options]\r\nLinkerTimeout=500\r\n");
  RunOptions options;
  options.env["QM_STUB_SLEEP_MS"] = kRunsUntilEnded;
  options.env["QM_STUB_PARTIAL"] = "LNK1104: cannot open file";
  options.boundMs = 30000;  // well before the linker would end
  RunResult run = RunUnattended(Quoted(Project() + "Form1.OBJ"), options);
  StubRecord record = WaitForRecord();
  ASSERT_EQ(record.runs, 1);
  EXPECT_TRUE(EndLeftoverProcess(record.pid));
  EXPECT_EQ(run.exitCode, 1460u);  // ERROR_TIMEOUT
  const std::string report =
      Lines({"Error executing Linker '" + Link0Exe() + "':",
             " = &H800407D3 - Linker process '" + Link0Exe() +
                 "' timed out. It is left running, process id " + std::to_string(record.pid) + ".",
             "The linker took longer than LinkerTimeout (500 ms). " +
                 WhereToLook("LinkerTimeout", 2, Project() + "Quillmere.inf")});
  EXPECT_EQ(Log(), kStubOutput + std::string("LNK1104: cannot open file\r\n") + report);
  EXPECT_EQ(StdError(), report);
  // The record keeps what the linker wrote, without the report behind it.
  auto os = quillmere::MakeWin32Platform();
  const std::vector<quillmere::LinkRecord> records = quillmere::LoadRecords(*os, 1).records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].outputTail,
            (std::vector<std::string>{"stub stdout", "stub stderr", "LNK1104: cannot open file"}));
}

TEST_F(Unattended, UnreadableConfigurationFailsWithItsTextOnStandardError) {
  WriteConfig(Project(), "[Options]\r\n");
  const std::string config = Project() + "Quillmere.inf";
  HANDLE held = CreateFileA(config.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  RunResult run = RunUnattended(Quoted(Project() + "Form1.OBJ"));
  CloseHandle(held);
  EXPECT_EQ(run.exitCode, 32u);  // ERROR_SHARING_VIOLATION
  EXPECT_EQ(Record().runs, 0);
  ExpectReport(StdError(), "Error reading configuration file '" + config + "':", "32");
  EXPECT_NE(StdError().find(Lines({WhereToLook("", 0, "")})), std::string::npos) << StdError();
  EXPECT_FALSE(FileExists(Project() + "Link.log"));
}

// Without the variable, on a window station of its own that is not the
// interactive one, as a service runs: no box (one shown there would block the
// run, unseen by the watcher), the dialog's text on standard error.
TEST_F(Unattended, WindowStationThatIsNotInteractiveShowsNoBox) {
  HWINSTA station = CreateWindowStationA("QuillmereE2e", 0, WINSTA_ALL_ACCESS, nullptr);
  ASSERT_NE(station, nullptr) << GetLastError();
  WriteConfig(Project(), "[Options]\r\nVerbose=1\r\nRedirect=0\r\n");
  RunOptions options;
  options.stdErrorFile = StdErrorFile();
  options.desktop = "QuillmereE2e\\Default";
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  CloseWindowStation(station);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record().runs, 1);
  const std::string first = "Quillmere: Inf File=" + Project() + "Quillmere.inf\r\n";
  EXPECT_EQ(StdError().substr(0, first.size()), first);
}

}  // namespace
}  // namespace e2e
