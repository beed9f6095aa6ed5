/*
 * Runs RunLinker and ErrorMessage against a fake system and checks what a link leaves behind: the
 * exit code and outcome, the error box, the log's content, and the handles opened and closed. A
 * test sets up the fake (an error to return, the linker's output, how the wait ends), calls
 * RunLinker once per case, then reads the fake's records. RunnerPlatform adds the handle values
 * that are known only after the run, so expectations about handles are built afterwards. The
 * failing steps share one table and one parameterised test; the plain tests cover redirection, the
 * wait, crashes, a busy log and the kept tail.
 */
#include "runner/runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_platform.h"

namespace quillmere {
namespace {

const std::string kLinker = "C:\\VB98\\LINK0.EXE";
const std::string kLog = "C:\\work\\Link.log";
const std::string kCaption = "Quillmere: Error";
constexpr unsigned kStyle = 48;  // exclamation icon, OK button
// Heading of the reports made once the linker has been started. It ends with one CR; a case whose
// report shows a code adds the second CR itself.
const std::string kExecuting = "Error executing Linker 'C:\\VB98\\LINK0.EXE':\r";

// The fake, plus a record of the seeks and of the process handle handed out.
class RunnerPlatform : public FakePlatform {
 public:
  // In call order, so a test can tell both which handle was moved to its end and how often.
  std::vector<Handle> seeks;
  // Stays 0 until StartProcess is called.
  Handle process = 0;
  Handle log = 0;        // the log opened for the linker
  Handle duplicate = 0;  // its inheritable duplicate, the linker's standard error

  // The fake does the work and the value is noted on the way out. A log that is tried again
  // overwrites the note, so the last attempt's value stands.
  Result<Handle> CreateLogFile(const std::string& path) override {
    Result<Handle> result = FakePlatform::CreateLogFile(path);
    log = result.value;
    return result;
  }
  Result<Handle> DuplicateInheritable(Handle handle) override {
    Result<Handle> result = FakePlatform::DuplicateInheritable(handle);
    duplicate = result.value;
    return result;
  }

  uint64_t SeekToEnd(Handle file) override {
    seeks.push_back(file);
    return FakePlatform::SeekToEnd(file);
  }
  Result<Process> StartProcess(const ProcessStart& start) override {
    Result<Process> result = FakePlatform::StartProcess(start);
    process = result.value.handle;
    return result;
  }
};

// The sources stay unset here, so a report for such a request names no Quillmere.inf line and ends
// with kMore alone. The limit of 60000 ms is the one the TimedOut report quotes.
LinkRequest MakeRequest(bool redirect, std::string commandLine = "a.obj") {
  return {kLinker, std::move(commandLine), redirect ? kLog : "", 60000};
}

// A Quillmere.inf that sets all three: the linker in line 2, the log in line
// 3, the time limit in line 4.
const std::string kInf = "C:\\work\\Quillmere.inf";
// The order follows the fields of SettingSources: linker, logFile, timeout. The line numbers
// differ so that a report naming the wrong setting fails its case.
SettingSources AllSet() {
  return {ValueSource{kInf, "Options", "Linker", 2}, ValueSource{kInf, "Options", "OutFile", 3},
          ValueSource{kInf, "Options", "LinkerTimeout", 4}};
}
const std::string kMore = "QuillmereTool check --last tells more.";
std::string SetIn(const std::string& key, int line) {
  return key + "= in [Options] is set in line " + std::to_string(line) + " of " + kInf + ". " +
         kMore;
}

// A wait that ended normally; the last field, the error of a failed wait, is 0.
ProcessWait Exited(uint32_t code) { return {ProcessWait::Outcome::kExited, code, 0}; }

// Stands for a handle in the table, because the real values exist only once the fake has handed
// them out.
enum class Role { kProcess, kErr, kOut };

// Call it after RunLinker: before that the three recorded handles are still 0, and the expected
// list would hold zeros.
std::vector<Handle> HandlesOf(const std::vector<Role>& roles, const RunnerPlatform& os) {
  std::vector<Handle> handles;
  for (Role r : roles) {
    handles.push_back(r == Role::kProcess ? os.process : r == Role::kErr ? os.duplicate : os.log);
  }
  return handles;
}

// One row per step that can fail. The message in `result` is left empty in the table; the test
// compares the returned message with `box` instead, so the text is written once.
struct FailureCase {
  const char* name;
  bool redirect;
  std::string linker;
  void (*arrange)(RunnerPlatform&);
  std::optional<std::string> box;  // nullopt: no box at all
  std::vector<Role> closed;        // in the order of closing
  LinkResult result;               // the message is the box's
  bool launched;                   // a start of the linker was attempted
  bool setByTheFile = true;        // else every setting is the default
};

constexpr LinkOutcome kFailed = LinkOutcome::kFailed;

// The rows follow the steps of a run. Handles are expected back in the reverse order of opening
// (process, duplicate, log), and a step that fails closes just what was opened before it. The last
// line starts after exactly one line end: "Access denied.\r\n" brings its own, while "8 - " has
// none and gets a CR. A failure without a code exits with 1, so it cannot pass for a link that
// went well. The strings are built from kInf, kMore and kExecuting during start-up, so those must
// stay defined above the table.
const FailureCase kFailures[] = {
    {"EmptyLinker", true, "", [](RunnerPlatform&) {}, std::nullopt, {}, {1, kFailed}, false},
    {"LogNotOpened",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.createLogError = 5; },
     "Error creating output file 'C:\\work\\Link.log':\r\r5 - Access denied.\r\n" +
         SetIn("OutFile", 3),
     {},
     {5, kFailed},
     false},
    {"DuplicateFails",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.duplicateError = 8; },
     "Error creating output duplicate handle:\r\r8 - \r" + SetIn("OutFile", 3),
     {Role::kOut},
     {8, kFailed},
     false},
    {"StdOutputFailsWithoutCode",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.setStdOutputError = 0; },
     "Error redirecting stdout:\r" + SetIn("OutFile", 3),
     {Role::kErr, Role::kOut},
     {1, kFailed},
     false},
    {"StdErrorFails",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.setStdErrorError = 6; },
     "Error redirecting stderr:\r\r6 - \r" + SetIn("OutFile", 3),
     {Role::kErr, Role::kOut},
     {6, kFailed},
     false},
    {"LaunchFailsRedirected",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.linker.startError = 2; },
     "Error launching 'C:\\VB98\\LINK0.EXE':\r\r2 - The system cannot find the file "
     "specified.\r\n" +
         SetIn("Linker", 2),
     {Role::kErr, Role::kOut},
     {2, kFailed},
     true},
    {"LaunchOfTheDefaultLinkerFails",
     false,
     kLinker,
     [](RunnerPlatform& os) { os.linker.startError = 2; },
     "Error launching 'C:\\VB98\\LINK0.EXE':\r\r2 - The system cannot find the file "
     "specified.\r\n" +
         kMore,
     {},
     {2, kFailed},
     true,
     false},
    {"TimedOut",
     true,
     kLinker,
     [](RunnerPlatform& os) {
       // The box and the exit code differ here: the report shows &H800407D3, while the program
       // ends with 1460. The process id in the text comes from the fake.
       os.linker.wait = {ProcessWait::Outcome::kTimedOut, 0, 0};
     },
     kExecuting +
         "\r = &H800407D3 - Linker process 'C:\\VB98\\LINK0.EXE' timed out. It is left running, "
         "process id 4242.\rThe linker took longer than LinkerTimeout (60000 ms). " +
         SetIn("LinkerTimeout", 4),
     {Role::kProcess, Role::kErr, Role::kOut},
     {1460, LinkOutcome::kTimedOut},
     true},
    {"WaitFails",
     true,
     kLinker,
     [](RunnerPlatform& os) {
       // Error 6 becomes the exit code. The report ends with kMore alone although AllSet gave
       // sources, since a failed wait is not put down to any setting.
       os.linker.wait = {ProcessWait::Outcome::kFailed, 0, 6};
     },
     kExecuting + "\r6 - \r" + kMore,
     {Role::kProcess, Role::kErr, Role::kOut},
     {6, kFailed},
     true},
    {"WaitFailsWithoutCode",
     false,
     kLinker,
     [](RunnerPlatform& os) {
       // With error 0 the report has no code part, so kMore follows the heading directly, and the
       // exit code falls back to 1.
       os.linker.wait = {ProcessWait::Outcome::kFailed, 0, 0};
     },
     kExecuting + kMore,
     {Role::kProcess},
     {1, kFailed},
     true},
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in a
// failure instead of the object's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RunLinkerFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RunLinkerFailure, ReportsOnceClosesItsHandlesAndExitsNonZero) {
  const FailureCase& c = GetParam();
  RunnerPlatform os;
  c.arrange(os);
  LinkRequest request = MakeRequest(c.redirect, "/OUT:a.exe a.obj");
  request.linker = c.linker;
  // Without this the sources stay empty, as when the default settings apply, and the report must
  // not point to a file.
  if (c.setByTheFile) request.sources = AllSet();

  const LinkResult result = RunLinker(os, request);

  if (c.box) {
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, *c.box);
    EXPECT_EQ(os.boxes[0].caption, kCaption);
    EXPECT_EQ(os.boxes[0].style, kStyle);
  } else {
    EXPECT_TRUE(os.boxes.empty());
  }
  // Compares the order as well as the set of handles. The next check covers what was opened and
  // never closed.
  EXPECT_EQ(os.closed, HandlesOf(c.closed, os));
  EXPECT_TRUE(os.openHandles.empty());
  EXPECT_EQ(result.exitCode, c.result.exitCode);
  EXPECT_EQ(result.outcome, c.result.outcome);
  // The caller gets the very text that was shown, or an empty message when there was no box.
  EXPECT_EQ(result.message, c.box.value_or(""));
  // Counts attempts: a start that fails is recorded too, which is why the launch failures expect
  // one.
  EXPECT_EQ(os.started.size(), c.launched ? 1u : 0u);
}

// GoogleTest needs names that are unique and made of letters and digits, so new rows must keep to
// that.
INSTANTIATE_TEST_SUITE_P(Cases, RunLinkerFailure, testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// A log is asked for, yet none is created: the empty path is noticed before the first step that
// has an effect.
TEST(RunLinker, EmptyLinkerTouchesNothing) {
  RunnerPlatform os;
  LinkRequest request = MakeRequest(true);
  request.linker.clear();
  RunLinker(os, request);
  EXPECT_TRUE(os.disk.empty());
  EXPECT_TRUE(os.waits.empty());
  EXPECT_EQ(os.stdOutput, 0u);
}

TEST(RunLinker, StartsTheLinkerWithQuotedPathAndTitle) {
  struct Case {
    std::string cmdLine;
    std::string expected;
  };
  // The blank after the quoted path stays even when nothing follows it, so the second expected
  // line ends with a blank.
  for (const Case& c : {Case{"/OUT:a.exe a.obj", "\"C:\\VB98\\LINK0.EXE\" /OUT:a.exe a.obj"},
                        Case{"", "\"C:\\VB98\\LINK0.EXE\" "}}) {
    RunnerPlatform os;
    RunLinker(os, MakeRequest(false, c.cmdLine));
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].application, kLinker);
    EXPECT_EQ(os.started[0].commandLine, c.expected);
    EXPECT_EQ(os.started[0].consoleTitle, "Linker run by Quillmere");
  }
}

// Without a log the linker gets what the caller gave this program, or, when
// it gave nothing, a console of its own; no file is touched either way.
TEST(RunLinker, WithoutRedirectPassesTheCallersHandlesOrNone) {
  // Arbitrary values, distinct so that swapped handles would show.
  const StdHandles pipes{0x70, 0x74, 0x78};
  for (const std::optional<StdHandles>& callers :
       {std::optional<StdHandles>(), std::optional(pipes)}) {
    RunnerPlatform os;
    os.callersStdHandles = callers;
    RunLinker(os, MakeRequest(false));
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].stdHandles, callers);
    EXPECT_TRUE(os.disk.empty());
    EXPECT_EQ(os.log, 0u);
    EXPECT_EQ(os.duplicate, 0u);
    // The process handle is the sole one closed; the caller's three still belong to the caller.
    EXPECT_EQ(os.closed, std::vector<Handle>{os.process});
  }
}

// Runs once with an existing log and once with none: old content must survive, and a missing log
// must be created.
TEST(RunLinker, RedirectAppendsTheLinkerOutputToTheLog) {
  for (const std::optional<std::string>& old :
       {std::optional<std::string>("old\r\n"), std::optional<std::string>()}) {
    RunnerPlatform os;
    os.callersStdHandles = StdHandles{0x70, 0x74, 0x78};  // the log wins over them
    if (old) os.AddFile(kLog, *old);
    os.linker.output = "new\r\n";
    RunLinker(os, MakeRequest(true));

    ASSERT_EQ(os.started.size(), 1u);
    const ProcessStart& s = os.started[0];
    EXPECT_NE(os.log, 0u);
    // Standard output gets the log handle itself and standard error its duplicate. Input is the
    // platform's own, not the caller's 0x70, because the caller's set is passed over as a whole.
    EXPECT_EQ(s.stdHandles, (StdHandles{FakePlatform::kStdInput, os.log, os.duplicate}));
    EXPECT_NE(os.log, os.duplicate);
    EXPECT_EQ(os.stdOutput, os.log);
    EXPECT_EQ(os.stdError, os.duplicate);
    // One seek, on the log. Without it the new output would overwrite "old\r\n" instead of
    // following it.
    EXPECT_EQ(os.seeks, std::vector<Handle>{os.log});
    ASSERT_NE(os.FindFile(kLog), nullptr);
    EXPECT_EQ(os.FindFile(kLog)->content, old.value_or("") + "new\r\n");
    EXPECT_EQ(os.closed, (std::vector<Handle>{os.process, os.duplicate, os.log}));
    EXPECT_TRUE(os.boxes.empty());
  }
}

// The large codes here raise no box, so a high value alone does not count as a crash; compare the
// codes in the next test.
TEST(RunLinker, PassesTheLinkerExitCodeOnInFull) {
  for (uint32_t code : {0u, 5u, 259u, 0xC0000135u, 0xFFFFFFFFu}) {
    RunnerPlatform os;
    os.linker.wait = Exited(code);
    const LinkOutcome outcome = code == 0 ? LinkOutcome::kLinked : LinkOutcome::kLinkerFailed;
    const LinkResult result = RunLinker(os, MakeRequest(true));
    EXPECT_EQ(result.exitCode, code);
    EXPECT_EQ(result.outcome, outcome);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(os.boxes.empty()) << code;
  }
}

// A crash ends the link with the exception's code, and the report says so:
// a crashed linker often wrote nothing.
TEST(RunLinker, ReportsACrashWithItsCode) {
  const struct {
    uint32_t code;
    const char* shown;
    const char* crash;
  } cases[] = {{0xC0000005, "C0000005", "an access violation"},
               {0xC00000FD, "C00000FD", "a stack overflow"},
               {0xE06D7363, "E06D7363", "a C++ exception that nothing caught"},
               {0x80000003, "80000003", "a breakpoint"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    RunnerPlatform os;
    os.linker.wait = Exited(c.code);
    // No sources are set in this request, so the report ends with the general hint and no line of
    // a Quillmere.inf.
    const LinkResult result = RunLinker(os, MakeRequest(true));
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_EQ(result.outcome, LinkOutcome::kLinkerFailed);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text,
              std::string("Error executing Linker 'C:\\VB98\\LINK0.EXE':\r\r = &H") + c.shown +
                  " - The linker crashed (" + c.crash +
                  "), so the link fails with the crash's code.\rQuillmereTool "
                  "check --last tells more.");
    EXPECT_EQ(result.message, os.boxes[0].text);
  }
}

TEST(RunLinker, WaitsOnceWithTheConfiguredLimit) {
  // Zero and negative limits reach the platform unchanged, and the wait is still called once; the
  // runner neither skips it nor clamps the value.
  for (int32_t limit : {60000, 0, -5}) {
    RunnerPlatform os;
    LinkRequest request = MakeRequest(false);
    request.timeoutMs = limit;
    RunLinker(os, request);
    EXPECT_EQ(os.waits, std::vector<int32_t>{limit});
  }
}

// Once the wait is over, whatever it ended with, what still runs goes on
// after the program has ended: the job no longer ends it. Only a stopped link
// ends its linker.
TEST(RunLinker, LeavesTheLinkerToItselfOnceTheWaitIsOver) {
  for (const ProcessWait::Outcome outcome :
       {ProcessWait::Outcome::kTimedOut, ProcessWait::Outcome::kExited,
        ProcessWait::Outcome::kFailed}) {
    RunnerPlatform os;
    os.linker.wait = {outcome, 0, 6};
    RunLinker(os, MakeRequest(true));
    // Exactly one release, also after a normal exit, where the linker may have left processes of
    // its own behind.
    EXPECT_EQ(os.leftRunning, std::vector<Handle>{os.process});
    EXPECT_EQ(os.closed.front(), os.process) << "released before its handle is closed";
  }
}

// A log that another program holds (the link of another project on the same
// log) is looked at again every 20 ms within the time limit; the link goes on
// once it is free, and fails as before only when the limit runs out first.
TEST(RunLinker, WaitsWithinTheLimitForALogThatAnotherProgramHolds) {
  // Tries fall at 0, 20, 40 ms and so on. Held for 95 ms, the log is free at the sixth try, at 100
  // ms. With a limit of 1000 ms the last try falls at 1000 itself, which makes 1000 / 20 + 1 = 51
  // tries, so a log freed at that moment still counts as in time. A limit of 0 or below leaves the
  // first try alone.
  const struct {
    const char* name;
    uint32_t heldMs;
    int32_t timeoutMs;
    uint32_t exitCode;
    uint32_t attempts;
  } cases[] = {
      {"FreeAtOnce", 0, 60000, 0, 1},         {"FreedWithinTheLimit", 95, 60000, 0, 6},
      {"FreedJustInTime", 1000, 1000, 0, 51}, {"HeldBeyondTheLimit", 5000, 1000, 32, 51},
      {"NoLimitNoWait", 5000, 0, 32, 1},      {"NegativeLimitNoWait", 5000, -1, 32, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerPlatform os;
    os.logHeldUntil = c.heldMs;
    os.linker.output = "new\r\n";
    LinkRequest request = MakeRequest(true);
    request.timeoutMs = c.timeoutMs;
    const LinkResult result = RunLinker(os, request);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.outcome, c.exitCode == 0 ? LinkOutcome::kLinked : LinkOutcome::kFailed);
    EXPECT_EQ(os.logOpenAttempts, c.attempts);
    for (uint32_t pause : os.sleeps) EXPECT_EQ(pause, 20u);
    EXPECT_EQ(os.started.size(), c.exitCode == 0 ? 1u : 0u);
    if (c.exitCode != 0) {
      ASSERT_EQ(os.boxes.size(), 1u);
      const std::string start = "Error creating output file 'C:\\work\\Link.log':\r\r32 - ";
      // Compares the beginning only, up to the code; the system's text behind it is not fixed
      // here.
      EXPECT_EQ(os.boxes[0].text.substr(0, start.size()), start);
    }
  }
}

// With a log, the result keeps the last lines the linker wrote there: at most
// 50, and 8 KiB in all, of this link's output only, without line ends.
TEST(RunLinker, KeepsTheTailOfWhatTheLinkerWroteToTheLog) {
  std::string manyLines, longLines;
  std::vector<std::string> last50, lastWhole;
  for (int i = 1; i <= 60; ++i) manyLines += "line " + std::to_string(i) + "\r\n";
  for (int i = 11; i <= 60; ++i) last50.push_back("line " + std::to_string(i));
  // 40 lines of 299 characters and CR LF: 8192 bytes hold 27 of them and
  // the end of another, which is left out.
  for (int i = 0; i < 40; ++i)
    longLines += std::string(299, static_cast<char>('a' + i % 26)) + "\r\n";
  for (int i = 13; i < 40; ++i)
    lastWhole.push_back(std::string(299, static_cast<char>('a' + i % 26)));
  const struct {
    const char* name;
    std::string output;
    std::vector<std::string> tail;
  } cases[] = {
      {"Nothing", "", {}},
      {"Lines",
       "LINK : warning LNK4089\r\nProject1.exe\r\n",
       {"LINK : warning LNK4089", "Project1.exe"}},
      {"LastLineUnended", "one\ntwo", {"one", "two"}},
      {"BlankLinesKept", "one\r\n\r\ntwo\r\n", {"one", "", "two"}},
      {"Last50Lines", manyLines, last50},
      {"Last8KiBWholeLines", longLines, lastWhole},
      {"OneLongLine", std::string(10000, 'x'), {std::string(8192, 'x')}},
  };
  // "Nothing" expects a tail that is present but empty, unlike the missing one of a link without a
  // log. In "OneLongLine" no line start lies within the last 8192 bytes, so the cut piece is kept
  // rather than nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerPlatform os;
    // Must not turn up in any tail: what was in the log before this link does not count.
    os.AddFile(kLog, "an earlier link's line\r\n");
    os.linker.output = c.output;
    // The linker fails here, which shows that the tail is kept for a failed link too.
    os.linker.wait = Exited(1);
    const LinkResult result = RunLinker(os, MakeRequest(true));
    EXPECT_EQ(result.outputTail, c.tail);
  }
}

TEST(RunLinker, KeepsNoTailWithoutALog) {
  RunnerPlatform os;
  os.linker.output = "output\r\n";
  EXPECT_EQ(RunLinker(os, MakeRequest(false)).outputTail, std::nullopt);
}

// Any other reason the log cannot be opened is not waited for.
TEST(RunLinker, DoesNotWaitForALogThatCannotBeOpenedAtAll) {
  RunnerPlatform os;
  os.createLogError = 5;
  EXPECT_EQ(RunLinker(os, MakeRequest(true)).exitCode, 5u);
  EXPECT_EQ(os.logOpenAttempts, 1u);
  EXPECT_TRUE(os.sleeps.empty());
}

// The line as received goes to the system as the caller wrote it, which
// may hold what the ANSI code page cannot; a rewritten one as it stands.
TEST(RunLinker, AsksForTheReceivedTailOnlyForTheLineAsReceived) {
  for (const bool asReceived : {true, false}) {
    RunnerPlatform os;
    LinkRequest request = MakeRequest(false);
    request.lineAsReceived = asReceived;
    RunLinker(os, request);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].receivedTail, asReceived);
    // The text is the same both ways; only the flag tells the platform which line to use.
    EXPECT_EQ(os.started[0].commandLine, "\"C:\\VB98\\LINK0.EXE\" a.obj");
  }
}

TEST(ErrorMessage, FormatsTheCodeAndText) {
  struct Case {
    int32_t code;
    const char* text;
    const char* expected;
  };
  // Codes from 0 to 99999 are shown in decimal, others as eight hex digits: 100000 becomes
  // &H000186A0, and -1 becomes &HFFFFFFFF. Code 0 drops the text as well, while an empty text
  // still leaves " - " behind the code.
  const Case cases[] = {
      {0, "ignored", "Error ctx:\r"},
      {5, "Access denied.", "Error ctx:\r\r5 - Access denied."},
      {99999, "t", "Error ctx:\r\r99999 - t"},
      {100000, "t", "Error ctx:\r\r = &H000186A0 - t"},
      {-1, "t", "Error ctx:\r\r = &HFFFFFFFF - t"},
      {static_cast<int32_t>(0x800407D3u), "t", "Error ctx:\r\r = &H800407D3 - t"},
      {2, "", "Error ctx:\r\r2 - "},
  };
  for (const Case& c : cases) {
    // The context brings its own leading blank, as ErrorMessage puts it straight behind "Error".
    EXPECT_EQ(ErrorMessage(" ctx", c.code, c.text), c.expected) << c.code;
  }
}

}  // namespace
}  // namespace quillmere
