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
const std::string kExecuting = "Error executing Linker 'C:\\VB98\\LINK0.EXE':\r";

// The fake, plus a record of the seeks and of the process handle handed out.
class RunnerPlatform : public FakePlatform {
 public:
  std::vector<Handle> seeks;
  Handle process = 0;
  Handle log = 0;        // the log opened for the linker
  Handle duplicate = 0;  // its inheritable duplicate, the linker's standard error

  HandleResult CreateLogFile(const std::string& path) override {
    HandleResult result = FakePlatform::CreateLogFile(path);
    log = result.handle;
    return result;
  }
  HandleResult DuplicateInheritable(Handle handle) override {
    HandleResult result = FakePlatform::DuplicateInheritable(handle);
    duplicate = result.handle;
    return result;
  }

  void SeekToEnd(Handle file) override {
    seeks.push_back(file);
    FakePlatform::SeekToEnd(file);
  }
  HandleResult StartProcess(const ProcessStart& start) override {
    HandleResult result = FakePlatform::StartProcess(start);
    process = result.handle;
    return result;
  }
};

LinkRequest MakeRequest(bool redirect, std::string commandLine = "a.obj") {
  return {kLinker, std::move(commandLine), redirect ? kLog : "", 60000};
}

ProcessWait Exited(uint32_t code) { return {ProcessWait::Outcome::kExited, code, 0}; }

enum class Role { kProcess, kErr, kOut };

std::vector<Handle> HandlesOf(const std::vector<Role>& roles, const RunnerPlatform& os) {
  std::vector<Handle> handles;
  for (Role r : roles) {
    handles.push_back(r == Role::kProcess ? os.process : r == Role::kErr ? os.duplicate : os.log);
  }
  return handles;
}

struct FailureCase {
  const char* name;
  bool redirect;
  std::string linker;
  void (*arrange)(RunnerPlatform&);
  std::optional<std::string> box;  // nullopt: no box at all
  std::vector<Role> closed;        // in the order of closing
  LinkResult result;
  bool launched;  // a start of the linker was attempted
};

constexpr LinkOutcome kFailed = LinkOutcome::kFailed;

const FailureCase kFailures[] = {
    {"EmptyLinker", true, "", [](RunnerPlatform&) {}, std::nullopt, {}, {1, kFailed}, false},
    {"LogNotOpened",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.createLogError = 5; },
     "Error creating output file 'C:\\work\\Link.log':\r\r5 - Access denied.\r\n",
     {},
     {5, kFailed},
     false},
    {"DuplicateFails",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.duplicateError = 8; },
     "Error creating output duplicate handle:\r\r8 - ",
     {Role::kOut},
     {8, kFailed},
     false},
    {"StdOutputFailsWithoutCode",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.setStdOutputError = 0; },
     "Error redirecting stdout:\r",
     {Role::kErr, Role::kOut},
     {1, kFailed},
     false},
    {"StdErrorFails",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.setStdErrorError = 6; },
     "Error redirecting stderr:\r\r6 - ",
     {Role::kErr, Role::kOut},
     {6, kFailed},
     false},
    {"LaunchFailsRedirected",
     true,
     kLinker,
     [](RunnerPlatform& os) { os.linker.startError = 2; },
     "Error launching 'C:\\VB98\\LINK0.EXE':\r\r2 - The system cannot find the file specified.\r\n",
     {Role::kErr, Role::kOut},
     {2, kFailed},
     true},
    {"LaunchFailsPlain",
     false,
     kLinker,
     [](RunnerPlatform& os) { os.linker.startError = 2; },
     "Error launching 'C:\\VB98\\LINK0.EXE':\r\r2 - The system cannot find the file specified.\r\n",
     {},
     {2, kFailed},
     true},
    {"TimedOut",
     true,
     kLinker,
     [](RunnerPlatform& os) {
       os.linker.wait = {ProcessWait::Outcome::kTimedOut, 0, 0};
     },
     kExecuting + "\r = &H800407D3 - Linker process 'C:\\VB98\\LINK0.EXE' timed out.",
     {Role::kProcess, Role::kErr, Role::kOut},
     {1460, LinkOutcome::kTimedOut},
     true},
    {"WaitFails",
     true,
     kLinker,
     [](RunnerPlatform& os) {
       os.linker.wait = {ProcessWait::Outcome::kFailed, 0, 6};
     },
     kExecuting + "\r6 - ",
     {Role::kProcess, Role::kErr, Role::kOut},
     {6, kFailed},
     true},
    {"WaitFailsWithoutCode",
     false,
     kLinker,
     [](RunnerPlatform& os) {
       os.linker.wait = {ProcessWait::Outcome::kFailed, 0, 0};
     },
     kExecuting,
     {Role::kProcess},
     {1, kFailed},
     true},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RunLinkerFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RunLinkerFailure, ReportsOnceClosesItsHandlesAndExitsNonZero) {
  const FailureCase& c = GetParam();
  RunnerPlatform os;
  c.arrange(os);
  LinkRequest request = MakeRequest(c.redirect, "/OUT:a.exe a.obj");
  request.linker = c.linker;

  const LinkResult result = RunLinker(os, request);

  if (c.box) {
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, *c.box);
    EXPECT_EQ(os.boxes[0].caption, kCaption);
    EXPECT_EQ(os.boxes[0].style, kStyle);
  } else {
    EXPECT_TRUE(os.boxes.empty());
  }
  EXPECT_EQ(os.closed, HandlesOf(c.closed, os));
  EXPECT_TRUE(os.openHandles.empty());
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(os.started.size(), c.launched ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunLinkerFailure, testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RunLinker, EmptyLinkerTouchesNothing) {
  RunnerPlatform os;
  LinkRequest request = MakeRequest(true);
  request.linker.clear();
  RunLinker(os, request);
  EXPECT_TRUE(os.files.empty());
  EXPECT_TRUE(os.waits.empty());
  EXPECT_EQ(os.stdOutput, 0u);
}

TEST(RunLinker, StartsTheLinkerWithQuotedPathAndTitle) {
  struct Case {
    std::string cmdLine;
    std::string expected;
  };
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

TEST(RunLinker, WithoutRedirectTouchesNoFileAndPassesNoHandles) {
  RunnerPlatform os;
  RunLinker(os, MakeRequest(false));
  ASSERT_EQ(os.started.size(), 1u);
  const ProcessStart& s = os.started[0];
  EXPECT_FALSE(s.useStdHandles);
  EXPECT_EQ(s.stdInput, FakePlatform::kStdInput);
  EXPECT_EQ(s.stdOutput, 0u);
  EXPECT_EQ(s.stdError, 0u);
  EXPECT_TRUE(os.files.empty());
  EXPECT_EQ(os.log, 0u);
  EXPECT_EQ(os.duplicate, 0u);
  EXPECT_EQ(os.closed, std::vector<Handle>{os.process});
}

TEST(RunLinker, RedirectAppendsTheLinkerOutputToTheLog) {
  for (const std::optional<std::string>& old :
       {std::optional<std::string>("old\r\n"), std::optional<std::string>()}) {
    RunnerPlatform os;
    if (old) os.AddFile(kLog, *old);
    os.linker.output = "new\r\n";
    RunLinker(os, MakeRequest(true));

    ASSERT_EQ(os.started.size(), 1u);
    const ProcessStart& s = os.started[0];
    EXPECT_TRUE(s.useStdHandles);
    EXPECT_EQ(s.stdInput, FakePlatform::kStdInput);
    EXPECT_NE(os.log, 0u);
    EXPECT_EQ(s.stdOutput, os.log);
    EXPECT_EQ(s.stdError, os.duplicate);
    EXPECT_NE(os.log, os.duplicate);
    EXPECT_EQ(os.stdOutput, os.log);
    EXPECT_EQ(os.stdError, os.duplicate);
    EXPECT_EQ(os.seeks, std::vector<Handle>{os.log});
    ASSERT_NE(os.FindFile(kLog), nullptr);
    EXPECT_EQ(os.FindFile(kLog)->content, old.value_or("") + "new\r\n");
    EXPECT_EQ(os.closed, (std::vector<Handle>{os.process, os.duplicate, os.log}));
    EXPECT_TRUE(os.boxes.empty());
  }
}

TEST(RunLinker, PassesTheLinkerExitCodeOnInFull) {
  for (uint32_t code : {0u, 5u, 259u, 0xC0000005u}) {
    RunnerPlatform os;
    os.linker.wait = Exited(code);
    const LinkOutcome outcome = code == 0 ? LinkOutcome::kLinked : LinkOutcome::kLinkerFailed;
    EXPECT_EQ(RunLinker(os, MakeRequest(true)), (LinkResult{code, outcome}));
    EXPECT_TRUE(os.boxes.empty()) << code;
  }
}

TEST(RunLinker, WaitsOnceWithTheConfiguredLimit) {
  for (int32_t limit : {60000, 0, -5}) {
    RunnerPlatform os;
    LinkRequest request = MakeRequest(false);
    request.timeoutMs = limit;
    RunLinker(os, request);
    EXPECT_EQ(os.waits, std::vector<int32_t>{limit});
  }
}

TEST(RunLinker, RefusesACommandLineBeyondTheSystemLimit) {
  // The child's line is the quoted linker path, a space and the tail.
  const size_t fixed = kLinker.size() + 3;
  for (size_t length : {size_t{32766}, size_t{32767}}) {
    RunnerPlatform os;
    const LinkResult result = RunLinker(os, MakeRequest(true, std::string(length - fixed, 'a')));
    const bool fits = length == 32766;
    EXPECT_EQ(os.started.size(), fits ? 1u : 0u) << length;
    const LinkResult expected =
        fits ? LinkResult{0, LinkOutcome::kLinked} : LinkResult{206, LinkOutcome::kRefused};
    EXPECT_EQ(result, expected) << length;
    if (!fits) {
      ASSERT_EQ(os.boxes.size(), 1u);
      EXPECT_EQ(os.boxes[0].text,
                "Error launching 'C:\\VB98\\LINK0.EXE':\r\r206 - The linker command line is 32767 "
                "characters long; the system accepts at most 32766.");
      EXPECT_TRUE(os.openHandles.empty());
    }
  }
}

TEST(RunLinker, CountsADoubleByteCharacterOnceAgainstTheLimit) {
  // 32766 characters under code page 932, of which 100 are double-byte (表).
  const size_t fixed = kLinker.size() + 3;
  std::string tail(32766 - fixed - 100, 'a');
  for (int i = 0; i < 100; ++i) tail += "\x95\x5C";
  RunnerPlatform os;
  os.codePage = 932;
  EXPECT_EQ(RunLinker(os, MakeRequest(false, tail)).exitCode, 0u);
  EXPECT_EQ(os.started.size(), 1u);
  EXPECT_TRUE(os.boxes.empty());
}

// A linker that leads back to the program itself is refused, never started:
// by its version resource, or, for one reached through some other program, by
// the variable an earlier run set for its linker (then before the log, which
// the earlier run holds).
TEST(RunLinker, NeverStartsTheProgramItself) {
  const std::string kPutBack =
      " Put the real linker back as LINK0.EXE (QuillmereTool install puts it there), or name it "
      "with Linker= in Quillmere.inf.";
  const struct {
    const char* name;
    VersionStrings version;
    std::optional<std::string> depth;  // QUILLMERE_DEPTH as the program found it
    std::string reason;                // empty: the linker runs
    bool logOpened;
  } cases[] = {
      {"Copy",
       {"Quillmere", "Quillmere", "1.0.0"},
       std::nullopt,
       "The linker to run is Quillmere itself, not the real linker." + kPutBack,
       true},
      {"StartedByAnotherRun",
       {},
       "1",
       "This Quillmere was started by the linker that another Quillmere ran, so the linker leads "
       "back to Quillmere, not to the real linker." +
           kPutBack,
       false},
      {"RealLinker", {"Linker", "LINK", "6.0"}, std::nullopt, "", true},
      {"OnlyTheProductName", {"Quillmere", "LINK", ""}, std::nullopt, "", true},
      {"NoVersionResource", {}, std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerPlatform os;
    os.AddFile(kLinker);
    os.FindFile(kLinker)->version = c.version;
    if (c.depth) os.environment["QUILLMERE_DEPTH"] = *c.depth;
    const LinkResult result = RunLinker(os, MakeRequest(true));
    if (c.reason.empty()) {
      EXPECT_EQ(result, (LinkResult{0, LinkOutcome::kLinked}));
      EXPECT_EQ(os.started.size(), 1u);
      EXPECT_EQ(os.environment["QUILLMERE_DEPTH"], "1") << "the linker inherits the mark";
      continue;
    }
    EXPECT_EQ(result, (LinkResult{2, LinkOutcome::kRefused}));
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "Error launching 'C:\\VB98\\LINK0.EXE':\r\r2 - " + c.reason);
    EXPECT_EQ(os.boxes[0].caption, kCaption);
    EXPECT_TRUE(os.started.empty());
    EXPECT_EQ(os.FindFile(kLog) != nullptr, c.logOpened);
    EXPECT_TRUE(os.openHandles.empty());
  }
}

TEST(ErrorMessage, FormatsTheCodeAndText) {
  struct Case {
    int32_t code;
    const char* text;
    const char* expected;
  };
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
    EXPECT_EQ(ErrorMessage(" ctx", c.code, c.text), c.expected) << c.code;
  }
}

}  // namespace
}  // namespace quillmere
