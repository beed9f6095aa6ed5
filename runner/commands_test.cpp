// The commands after a link: started as the linker is, one after the other,
// until the first that fails.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "runner/runner.h"

namespace quillmere {
namespace {

const std::string kLog = "C:\\work\\Link.log";
const std::string kSign = "C:\\Tools\\sign.exe";
const std::string kCopy = "C:\\Tools\\copy.exe";
const std::string kInf = "C:\\work\\Quillmere.inf";

using Outcome = ProcessWait::Outcome;
using Behaviour = FakePlatform::LinkerBehaviour;

// A process that starts, writes `output` and ends with `code`.
Behaviour Exits(uint32_t code, std::string output = {}) {
  return {0, {Outcome::kExited, code, 0}, std::move(output)};
}
// For a wait that does not end in a normal exit: a timeout, or a failure whose error is the third
// value of ProcessWait.
Behaviour Waits(ProcessWait wait) {
  Behaviour behaviour;
  behaviour.wait = wait;
  return behaviour;
}
Behaviour StartFails(uint32_t error) {
  Behaviour behaviour;
  behaviour.startError = error;
  return behaviour;
}

std::vector<Command> TwoCommands() {
  return {{kSign, "sign /q app.exe", {kInf, "AfterLink", "1", 4}},
          {kCopy, "copy app.exe D:\\out", {kInf, "AfterLink", "2", 5}}};
}

// The link ran first (its linker is the first process the fake starts); then
// the commands, with `behaviours`.
CommandsResult RunAfterTheLinker(FakePlatform& os, std::vector<Behaviour> behaviours,
                                 std::vector<Command> commands, std::string log = {}) {
  // Has to come first: it uses up the fake's first process, so that `behaviours` go to the
  // commands. The log is copied here, since it is moved away two lines further down.
  RunLinker(os, {"C:\\VB98\\LINK0.EXE", "a.obj", log, 60000});
  os.laterProcesses = std::move(behaviours);
  return RunCommands(os, {std::move(commands), std::move(log), 5000, std::nullopt});
}

// Without a log the commands get no standard handles. The waits show that the timeout counts for
// each command separately: 60000 for the linker, then 5000 twice, not one 5000 shared by both.
TEST(RunCommands, RunsEachInOrderAsTheLinkerIsStarted) {
  FakePlatform os;
  const CommandsResult result = RunAfterTheLinker(os, {Exits(0), Exits(0)}, TwoCommands());
  EXPECT_EQ(result.result, (LinkResult{0, LinkOutcome::kLinked}));
  EXPECT_EQ(result.runs, (std::vector<CommandRun>{{0, 0}, {0, 0}}));
  ASSERT_EQ(os.started.size(), 3u);
  // Index 0 is the linker, so process i belongs to command i - 1.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(os.started[i].application, TwoCommands()[i - 1].program);
    EXPECT_EQ(os.started[i].commandLine, TwoCommands()[i - 1].commandLine);
    EXPECT_EQ(os.started[i].consoleTitle, "Command run by Quillmere");
    EXPECT_FALSE(os.started[i].stdHandles);
  }
  EXPECT_EQ(os.waits, (std::vector<int32_t>{60000, 5000, 5000}));
  EXPECT_TRUE(os.boxes.empty());
  EXPECT_TRUE(os.endedTrees.empty());
  EXPECT_TRUE(os.openHandles.empty());
}

// A failed command's time is its own: the time its report stayed open until
// it was answered is kept apart.
TEST(RunCommands, KeepTheTimeOfTheReportApart) {
  FakePlatform os;
  os.boxOpenMs = 9960;
  const CommandsResult result = RunAfterTheLinker(os, {Exits(3)}, TwoCommands());
  ASSERT_EQ(os.boxes.size(), 1u);
  EXPECT_EQ(result.runs, (std::vector<CommandRun>{{3, 0, 9960}}));
}

// With Redirect the commands write where the linker wrote, after it.
TEST(RunCommands, WriteIntoTheLogBehindTheLinker) {
  FakePlatform os;
  os.linker.output = "linked\r\n";
  RunAfterTheLinker(os, {Exits(0, "signed\r\n"), Exits(0, "copied\r\n")}, TwoCommands(), kLog);
  ASSERT_NE(os.FindFile(kLog), nullptr);
  // The linker's text is still in front, so the commands add to the log and do not start it anew.
  EXPECT_EQ(os.FindFile(kLog)->content, "linked\r\nsigned\r\ncopied\r\n");
  EXPECT_TRUE(os.started[2].stdHandles);
  EXPECT_TRUE(os.openHandles.empty());
}

// No linker runs here, so the empty list of started processes speaks for RunCommands alone. A log
// is named on purpose: with nothing to write, it must not even be opened.
TEST(RunCommands, WithoutCommandsStartsNothingAndOpensNoLog) {
  FakePlatform os;
  const CommandsResult result = RunCommands(os, {{}, kLog, 5000, std::nullopt});
  EXPECT_EQ(result.result, (LinkResult{0, LinkOutcome::kLinked}));
  EXPECT_TRUE(os.started.empty());
  EXPECT_EQ(os.logOpenAttempts, 0u);
}

struct FailureCase {
  const char* name;
  Behaviour first;  // of the first command; the second would end with 0
  bool found;       // the first command's program was found
  // The rows give just code and outcome. The message is put together in the test from kContext,
  // `box` and kWhere.
  LinkResult result;
  std::string box;  // behind the context line naming the command
  bool endedTree;   // the first command was ended, with what it started
};

const std::string kContext = "Error after the link, in [AfterLink] 1:\r\r";
const std::string kWhere =
    "\r1= in [AfterLink] is set in line 4 of C:\\work\\Quillmere.inf. QuillmereTool check --last "
    "tells more.";

const FailureCase kFailures[] = {
    {"EndsWithACode",
     Exits(5),
     true,
     {5, LinkOutcome::kCommandFailed},
     "5 - The command 'sign /q app.exe' ended with exit code 5, so the link fails with it. Mend "
     "the command, or take it out of [AfterLink].",
     false},
    {"EndsWithAFullCode",
     Exits(0xC0000135),
     true,
     {0xC0000135, LinkOutcome::kCommandFailed},
     " = &HC0000135 - The command 'sign /q app.exe' ended with exit code 3221225781, so the link "
     "fails with it. Mend the command, or take it out of [AfterLink].",
     false},
    {"Crashes",
     Exits(0xC0000005),
     true,
     {0xC0000005, LinkOutcome::kCommandFailed},
     " = &HC0000005 - The command 'sign /q app.exe' crashed (an access violation), so the link "
     "fails with the crash's code. Mend the command, or take it out of [AfterLink].",
     false},
    {"RunsTooLong",
     Waits({Outcome::kTimedOut, 0, 0}),
     true,
     {1460, LinkOutcome::kTimedOut},
     "1460 - The command 'sign /q app.exe' ran longer than LinkerTimeout (5000 ms) and was ended, "
     "with what it started, so the link fails. Give it more time with LinkerTimeout in "
     "[Options], or mend the command.",
     true},
    {"IsFoundNowhere",
     Exits(0),
     false,
     {2, LinkOutcome::kCommandFailed},
     "2 - The program of the command 'sign /q app.exe' is found nowhere, so the link fails. Name "
     "it with its full path, or put its folder on the PATH.",
     false},
    {"CannotStart",
     StartFails(193),
     true,
     {193, LinkOutcome::kCommandFailed},
     "193 - The command 'sign /q app.exe' could not be started, so the link fails. Check that "
     "C:\\Tools\\sign.exe runs on its own.",
     false},
    {"WaitFails",
     Waits({Outcome::kFailed, 0, 6}),
     true,
     {6, LinkOutcome::kCommandFailed},
     "6 - ",
     false},
};

// gtest finds this by argument type and prints the name; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class CommandFailure : public testing::TestWithParam<FailureCase> {};

// The first command that fails fails the link, with one report naming it;
// the commands behind it do not run.
TEST_P(CommandFailure, FailsTheLinkAndStopsThere) {
  const FailureCase& c = GetParam();
  FakePlatform os;
  std::vector<Command> commands = TwoCommands();
  // An empty program is how a command says that its program was not found.
  if (!c.found) commands[0].program.clear();
  // The second command would succeed, so a run that went on past the failure would show in the
  // counts below.
  const CommandsResult result = RunAfterTheLinker(os, {c.first, Exits(0)}, commands);
  EXPECT_EQ(result.result.exitCode, c.result.exitCode);
  EXPECT_EQ(result.result.outcome, c.result.outcome);
  EXPECT_EQ(result.result.message, kContext + c.box + kWhere) << "the report, for the record";
  // The failing command gets a run of its own, even when its program was not found or could not
  // start. The assertion stops the test before runs[0] is read from an empty list.
  ASSERT_EQ(result.runs.size(), 1u);
  EXPECT_EQ(result.runs[0].exitCode, c.result.exitCode);
  ASSERT_EQ(os.boxes.size(), 1u);
  EXPECT_EQ(os.boxes[0].text, kContext + c.box + kWhere);
  // The linker counts as one. A program that was found adds its start, also in CannotStart, where
  // the fake records the attempt although it fails.
  EXPECT_EQ(os.started.size(), c.found ? 2u : 1u) << "the second command never starts";
  EXPECT_EQ(os.endedTrees.size(), c.endedTree ? 1u : 0u);
  EXPECT_TRUE(os.openHandles.empty());
}

// The row names become part of the test names, where gtest accepts just letters, digits and
// underscores, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, CommandFailure, testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// A log that cannot be opened fails the link before any command runs.
TEST(RunCommands, ALogThatCannotBeOpenedRunsNoCommand) {
  FakePlatform os;
  RunLinker(os, {"C:\\VB98\\LINK0.EXE", "a.obj", kLog, 60000});
  // Set after the link, so that the linker could still open the log and just the commands meet the
  // error. RunAfterTheLinker leaves no room for this step between the two calls.
  os.createLogError = 5;
  const CommandsResult result = RunCommands(os, {TwoCommands(), kLog, 5000, std::nullopt});
  EXPECT_EQ(result.result.exitCode, 5u);
  // kFailed, not kCommandFailed, as no command was at fault. The one process started is the
  // linker.
  EXPECT_EQ(result.result.outcome, LinkOutcome::kFailed);
  EXPECT_TRUE(result.runs.empty());
  EXPECT_EQ(os.started.size(), 1u);
}

}  // namespace
}  // namespace quillmere
