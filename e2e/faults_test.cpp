// What the program does when things go wrong around a link: a linker that
// crashes or cannot be started, a log it cannot have or that is already large,
// two links on one log, a configuration file that vanishes or is huge, and a
// rewritten line too long for the system. A link that did not run must never
// end with a code that reads as success, and nothing already in a log is lost.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/win32_platform.h"
#include "startup/link_record.h"

namespace e2e {
namespace {

constexpr uint32_t kSharingViolation = 32;     // ERROR_SHARING_VIOLATION
constexpr uint32_t kAccessDenied = 5;          // ERROR_ACCESS_DENIED
constexpr uint32_t kLineTooLong = 206;         // ERROR_FILENAME_EXCED_RANGE
constexpr size_t kLongestCommandLine = 32766;  // 32767 with the terminating NUL

// The code that an error box shows after "...':\r\r", or 0 when it shows none.
uint32_t CodeShown(const Box& box) {
  const size_t at = box.text.find(":\r\r");
  return at == std::string::npos ? 0 : std::strtoul(box.text.c_str() + at + 3, nullptr, 10);
}

// A failed link: one error box that starts with `start`, and the code it shows
// as the exit code, so the IDE never takes it for a good one.
void ExpectFailedLink(const RunResult& run, const std::string& start) {
  ASSERT_EQ(run.boxes.size(), 1u);
  const Box& box = run.boxes[0];
  EXPECT_EQ(box.caption, "Quillmere: Error");
  EXPECT_EQ(box.text.substr(0, start.size()), start) << box.text;
  EXPECT_NE(CodeShown(box), 0u) << box.text;
  EXPECT_EQ(run.exitCode, CodeShown(box)) << box.text;
}

// Known bytes, every value 0..255 at a different place, so a lost or moved
// stretch shows in a comparison.
std::string KnownBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Bare file names and options, one blank apart, so a rejoin writes them back
// exactly as they were; no trailing blank, which the split would drop.
std::string PlainTail(size_t length) {
  std::string tail;
  for (int i = 0; tail.size() < length; ++i) tail += "m" + std::to_string(i) + ".obj /X" + ' ';
  tail.resize(length);
  if (tail.back() == ' ') tail.back() = 'x';
  return tail;
}

// The log keeps what was in it and what the linker wrote, whatever the linker's
// exit code: a crashing linker's output is often the only clue to the crash.

struct KeptLogCase {
  const char* name;
  const char* stubExit;
  uint32_t expectedExit;
  size_t oldBytes;  // 0: no log before the run
  bool crashes;     // the linker ends as a crash does: a report says so
};

using LogKept = E2eTestWithParam<KeptLogCase>;

// Deep enough to overflow any stack; the work after the call keeps it a call.
int Deeper(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  return (n >= 0 ? Deeper(n + 1) : 0) + frame[0];
}

// A crash of either program ends it with the exception's code, never with the
// 0 that Wine gives a process its debugger ends, or a 64-bit one whose stack
// overflowed; the tool says so. (Without the handler, the 32-bit run of this
// test waits on Wine's debugger until ctest's time limit ends it.)
TEST(CrashExit, EndsWithTheExceptionsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EXIT(
      {
        quillmere::EndWithTheCodeOnACrash(nullptr);
        *static_cast<volatile int*>(nullptr) = 1;
      },
      ::testing::ExitedWithCode(static_cast<int>(0xC0000005u)), "^$");
  EXPECT_EXIT(
      {
        quillmere::EndWithTheCodeOnACrash("QuillmereTool: stopped on a crash (exception ");
        Deeper(0);
      },
      ::testing::ExitedWithCode(static_cast<int>(0xC00000FDu)),
      "^QuillmereTool: stopped on a crash \\(exception 0xC00000FD\\)\\.\r?\n?$");
}

TEST_P(LogKept, HoldsOldContentThenTheLinkerOutput) {
  WriteConfig(Project(), "[Options]\r\n");
  const std::string log = Project() + "Link.log";
  const std::string old = KnownBytes(GetParam().oldBytes);
  if (!old.empty()) WriteFile(log, old);
  RunOptions options = Answering(GetParam().crashes ? std::vector<int>{kOk} : std::vector<int>{});
  options.env["QM_STUB_EXIT"] = GetParam().stubExit;
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  EXPECT_EQ(run.exitCode, GetParam().expectedExit);
  EXPECT_EQ(Record().runs, 1);
  const std::optional<std::string> content = ReadFile(log);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->size(), old.size() + strlen(kStubOutput));
  EXPECT_TRUE(*content == old + kStubOutput) << "the log differs from old content + output";
}

INSTANTIATE_TEST_SUITE_P(
    Logs, LogKept,
    ::testing::Values(KeptLogCase{"LinkerCrashes", "0xC0000005", 0xC0000005, 0, true},
                      KeptLogCase{"FiveMegabytesBefore", "0", 0, 5 * 1024 * 1024, false}),
    ByName());

// A linker path that names no program: reported, nothing runs, the link fails.

struct LinkerPathCase {
  const char* name;
  const char* linker;  // the Linker= value
};

using BadLinkerPath = E2eTestWithParam<LinkerPathCase>;

TEST_P(BadLinkerPath, IsReportedAndFailsTheLink) {
  const std::string linker = Expand(GetParam().linker);
  WriteConfig(Project(), "[Options]\r\nRedirect=0\r\nLinker=" + linker + "\r\n");
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), Answering({kOk}));
  ExpectFailedLink(run, "Error launching '" + linker + "':\r\r");
  EXPECT_EQ(Record().runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, BadLinkerPath,
                         ::testing::Values(LinkerPathCase{"Folder", "<root>Other Dir"},
                                           LinkerPathCase{"FolderWithBackslash", "<other>"},
                                           LinkerPathCase{"MissingFile", "<other>LINK0.EXE"}),
                         ByName());

// A log that the system will not open, for each reason it gives: held by
// another program beyond the link's time limit (here 200 ms), with or
// without read sharing; a folder; in a folder that does not exist; a name
// the system refuses; one too long. Reported with the system's code and
// text and the line of Quillmere.inf that named the log; nothing is linked,
// the link fails with that code, the record keeps the report, and what the
// log held is left exactly as it was. A read-only log is refused with access
// denied (5) by the system; the suites run as root under Wine, where a
// read-only file still opens for writing, so that code is shown here by a
// log that is a folder, and the read-only case is a row of the runner's own
// tests.

struct HeldLogCase {
  const char* name;
  const char* outFile;  // in <proj>, the OutFile= value of line 3
  enum { kFile, kHeld, kHeldSharedForReading, kFolder, kNothing } before;
  uint32_t code;
};

using HeldLog = E2eTestWithParam<HeldLogCase>;

TEST_P(HeldLog, IsReportedWithItsLineAndLeftUntouched) {
  const HeldLogCase& c = GetParam();
  const std::string log = Project() + c.outFile;
  WriteConfig(Project(), "[Options]\r\nLinkerTimeout=200\r\nOutFile=" + log + "\r\n");
  const std::string old = "old line\r\n" + KnownBytes(4096);
  if (c.before == HeldLogCase::kFolder) {
    ASSERT_TRUE(CreateDirectoryA(log.c_str(), nullptr)) << GetLastError();
  } else if (c.before != HeldLogCase::kNothing) {
    WriteFile(log, old);
  }
  HANDLE held = nullptr;
  if (c.before == HeldLogCase::kHeld || c.before == HeldLogCase::kHeldSharedForReading) {
    const DWORD share = c.before == HeldLogCase::kHeld ? 0 : FILE_SHARE_READ;
    held = CreateFileA(log.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  }
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), Answering({kOk}));
  if (held != nullptr) CloseHandle(held);

  const std::string report =
      ErrorReport("Error creating output file '" + log + "':", c.code, SystemText(c.code),
                  WhereToLook("OutFile", 3, Project() + "Quillmere.inf"));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, report);
  EXPECT_EQ(run.exitCode, c.code);
  EXPECT_EQ(Record().runs, 0) << "the linker ran without its log";
  if (c.before == HeldLogCase::kHeld || c.before == HeldLogCase::kHeldSharedForReading) {
    EXPECT_TRUE(ReadFile(log) == old) << "the old log content changed";
  }
  auto os = quillmere::MakeWin32Platform();
  const std::vector<quillmere::LinkRecord> records = quillmere::LoadRecords(*os, 1).records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].outcome, "failed");
  EXPECT_EQ(records[0].message, WithLfBreaks(report));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, HeldLog,
    ::testing::Values(
        HeldLogCase{"HeldWithoutSharing", "Link.log", HeldLogCase::kHeld, kSharingViolation},
        HeldLogCase{"HeldSharedForReading", "Link.log", HeldLogCase::kHeldSharedForReading,
                    kSharingViolation},
        HeldLogCase{"AFolder", "Link.log", HeldLogCase::kFolder, kAccessDenied},
        HeldLogCase{"InAMissingFolder", "Missing\\Link.log", HeldLogCase::kNothing, 3},
        HeldLogCase{"ANameTheSystemRefuses", "Link|1.log", HeldLogCase::kNothing, 123},
        HeldLogCase{"ANameTooLong",
                    "Link-with-a-name-of-three-hundred-characters-"
                    "padded-out-with-the-letter-x-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.log",
                    HeldLogCase::kNothing, 206}),
    ByName());

// Links at once on one log take turns: each holds the log while its linker
// runs (opened shared for reading only, and inherited by its linker), and the
// others wait for it within their time limit. All link, and the log holds
// each link's output whole.

TEST_F(E2eTest, ParallelLinksOnOneLogAllLinkWithWholeOutputs) {
  constexpr int kLinks = 8;
  WriteConfig(Project(), "[Options]\r\n");
  std::vector<RunResult> runs(kLinks);
  std::vector<std::thread> links;
  for (int i = 0; i < kLinks; ++i) {
    links.emplace_back([&, i] {
      RunOptions options;
      options.env["QM_STUB_SLEEP_MS"] = "150";  // long enough for the links to meet
      runs[i] = Run(Quoted(Project() + "Form" + std::to_string(i) + ".OBJ"), options);
    });
  }
  for (std::thread& link : links) link.join();
  for (int i = 0; i < kLinks; ++i) {
    EXPECT_TRUE(runs[i].finished) << i;
    EXPECT_EQ(runs[i].exitCode, 0u) << i;
    EXPECT_TRUE(runs[i].boxes.empty()) << i;
  }
  EXPECT_EQ(Records().size(), static_cast<size_t>(kLinks));
  std::string whole;
  for (int i = 0; i < kLinks; ++i) whole += kStubOutput;
  EXPECT_EQ(ReadFile(Project() + "Link.log"), std::optional<std::string>(whole));
}

// A link whose log stays held past its time limit fails as before, with the
// sharing violation, after waiting about that long; the first is unharmed,
// and the log holds its output only.

TEST_F(E2eTest, LinkWaitsForALogInUseOnlyWithinItsLimit) {
  WriteConfig(Project(), "[Options]\r\nLinkerTimeout=60000\r\n");
  const std::string log = Project() + "Link.log";
  const std::string first = Quoted(Project() + "First.OBJ");
  RunOptions holding;
  holding.env["QM_STUB_SLEEP_MS"] = kRunsUntilEnded;  // until it is ended below
  holding.boundMs = 90000;
  RunResult firstRun;
  std::thread firstLink([&] { firstRun = Run(first, holding); });
  const StubRecord running = WaitForRecord();
  RunResult secondRun;
  DWORD waited = 0;
  if (running.runs == 1) {
    WriteConfig(Other(), "[Options]\r\nLinkerTimeout=400\r\nOutFile=<proj>Link.log\r\n");
    const DWORD start = GetTickCount();
    secondRun = Run(Quoted(Other() + "Second.OBJ"), Answering({kOk}));
    waited = GetTickCount() - start;
  }
  const bool ended = EndLeftoverProcess(running.pid);
  firstLink.join();

  ASSERT_EQ(running.runs, 1) << "the first linker did not start";
  EXPECT_TRUE(ended) << "the first linker was no longer running during the second link";
  ExpectFailedLink(secondRun, "Error creating output file '" + log + "':\r\r32 - ");
  EXPECT_EQ(secondRun.exitCode, kSharingViolation);
  EXPECT_GE(waited, 400u) << "the second link did not wait for the log";
  EXPECT_EQ(firstRun.exitCode, 0u);  // the code the first linker was ended with
  EXPECT_TRUE(firstRun.boxes.empty());
  const std::vector<StubRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].commandLine, Quoted(Link0Exe()) + " " + first);
  EXPECT_EQ(ReadFile(log), std::optional<std::string>(kStubOutput));
}

// Ending Quillmere mid-link, as a build tool stops a build, ends the linker
// and what the linker started, as ending the real linker would: nothing is
// left holding the log, and the next link goes ahead.

bool EndsWithin(uint32_t pid, DWORD ms) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;  // gone already
  const bool ended = WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

TEST_F(E2eTest, EndingQuillmereEndsTheLinkerAndItsChild) {
  WriteConfig(Project(), "[Options]\r\n");
  RunOptions stopped;
  stopped.env["QM_STUB_RUN"] = Link0Exe();            // the linker starts a child of its own
  stopped.env["QM_STUB_SLEEP_MS"] = kRunsUntilEnded;  // which runs on
  std::vector<StubRecord> running;
  stopped.whileRunning = [&](void* quillmere) {
    for (int waited = 0; running.size() < 2 && waited < 30000; waited += 50) {
      Sleep(50);
      running = Records();
    }
    TerminateProcess(quillmere, 1);
  };
  const RunResult run = Run(Quoted(Project() + "Form1.OBJ"), stopped);
  ASSERT_EQ(running.size(), 2u) << "the linker and its child did not both start";
  EXPECT_EQ(run.exitCode, 1u);
  for (const StubRecord& record : running) {
    const bool ended = EndsWithin(record.pid, 30000);
    EXPECT_TRUE(ended) << "process " << record.pid << " outlived the stopped link";
    if (!ended) EndLeftoverProcess(record.pid);
  }

  const RunResult retry = Run(Quoted(Project() + "Form1.OBJ"));
  EXPECT_EQ(retry.exitCode, 0u);
  EXPECT_TRUE(retry.boxes.empty());
  EXPECT_EQ(Records().size(), 3u);
}

// Once the linker has ended, what it left running (a server it started for
// later links) goes on after Quillmere ends, as it would after the real linker.

TEST_F(E2eTest, WhatAnEndedLinkerLeftRunningOutlivesQuillmere) {
  WriteConfig(Project(), "[Options]\r\nRedirect=0\r\n");
  RunOptions options;
  options.env["QM_STUB_LEAVE"] = Link0Exe();
  options.env["QM_STUB_SLEEP_MS"] = kRunsUntilEnded;
  const RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  EXPECT_EQ(run.exitCode, 0u);
  std::vector<StubRecord> records = Records();
  for (int waited = 0; records.size() < 2 && waited < 30000; waited += 50) {
    Sleep(50);
    records = Records();
  }
  ASSERT_EQ(records.size(), 2u) << "the linker's server did not start";
  Sleep(300);  // time for a job that still held it to end it
  EXPECT_TRUE(EndLeftoverProcess(records[1].pid)) << "the server ended with Quillmere";
}

// The configuration file is gone by the time the passes run (deleted while
// the first dialog waits): the link reads the one version it took before, so
// its rules still apply.

TEST_F(E2eTest, ConfigurationDeletedWhileADialogWaitsStillGivesItsRules) {
  ClipboardLock clipboard;
  const std::string config = Work() + "Quillmere.inf";
  WriteConfig(Work(),
              "[Options]\r\nShowCmd=1\r\nRedirect=0\r\n[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  bool deleted = false;
  RunOptions options = Answering({kOk});
  options.whileOpen = [&](const Box&) { deleted = DeleteFileA(config.c_str()) != 0; };
  const std::string tail = "a.obj /SUBSYSTEM:WINDOWS  /OUT:a.exe";
  RunResult run = Run(tail, options);
  ASSERT_TRUE(deleted) << GetLastError();
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Received command line:\r" + tail);
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " a.obj /SUBSYSTEM:CONSOLE /OUT:a.exe");
}

// A configuration file that another program holds without read sharing would
// read as empty: the link would go ahead without the user's rules (here: a
// log and a changed option). It is reported with the system's reason instead,
// and nothing is linked.

TEST_F(E2eTest, ConfigurationHeldWithoutSharingIsReportedAndFailsTheLink) {
  const std::string config = Project() + "Quillmere.inf";
  WriteConfig(Project(), "[Options]\r\nRedirect=1\r\n[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  HANDLE held = CreateFileA(config.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  RunResult run = Run(Quoted(Project() + "Form1.OBJ") + " /SUBSYSTEM:WINDOWS", Answering({kOk}));
  CloseHandle(held);
  ExpectFailedLink(run, "Error reading configuration file '" + config + "':\r\r32 - ");
  EXPECT_EQ(run.exitCode, kSharingViolation);
  EXPECT_EQ(Record().runs, 0) << "the linker ran without the user's rules";
  EXPECT_FALSE(FileExists(Project() + "Link.log"));
}

// Another program that holds Quillmere.inf or the log open and shares it as
// an editor or a viewer does (for reading, or reading and writing) is no
// obstacle: the link goes through with the user's rules (once the wait for a
// file held for writing has run out), and the log gets the linker's output
// behind what it held.

struct SharedHolderCase {
  const char* name;
  const char* file;  // "Quillmere.inf" or "Link.log", in the project folder
  DWORD access;      // of the other program's handle
  DWORD share;
};

using SharedHolder = E2eTestWithParam<SharedHolderCase>;

TEST_P(SharedHolder, LinksWithTheRulesAndTheLog) {
  WriteConfig(Project(), "[Options]\r\nRedirect=1\r\n[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  const std::string log = Project() + "Link.log";
  WriteFile(log, "old line\r\n");
  const std::string held = Project() + GetParam().file;
  HANDLE holder = CreateFileA(held.c_str(), GetParam().access, GetParam().share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
  const std::string object = Quoted(Project() + "Form1.OBJ");
  RunResult run = Run(object + " /SUBSYSTEM:WINDOWS");  // no box expected
  CloseHandle(holder);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record().commandLine, Quoted(Link0Exe()) + " " + object + " /SUBSYSTEM:CONSOLE");
  EXPECT_EQ(ReadFile(log), std::optional<std::string>(std::string("old line\r\n") + kStubOutput));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, SharedHolder,
    ::testing::Values(SharedHolderCase{"ConfigurationOpenInAnEditor", "Quillmere.inf",
                                       GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE},
                      SharedHolderCase{"ConfigurationOpenInAViewer", "Quillmere.inf", GENERIC_READ,
                                       FILE_SHARE_READ},
                      SharedHolderCase{"ConfigurationOpenForDeleting", "Quillmere.inf",
                                       GENERIC_READ | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
                      SharedHolderCase{"LogOpenInAViewer", "Link.log", GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE}),
    ByName());

// A rewrite that takes the linker's line past the system's limit is refused
// before the launch, not cut short; one that just fits still runs.

struct RewriteLimitCase {
  const char* name;
  size_t rewrittenLength;  // of the linker's whole line
  bool runs;
};

using RewriteLimit = E2eTestWithParam<RewriteLimitCase>;

TEST_P(RewriteLimit, LineBeyondTheLimitIsRefused) {
  WriteConfig(Work(), "[Options]\r\nRedirect=0\r\n[Append]\r\n1=/EXTRA\r\n");
  const std::string head = Quoted(Link0Exe()) + " ";
  const std::string added = " /EXTRA";
  const std::string tail = PlainTail(GetParam().rewrittenLength - head.size() - added.size());
  RunResult run =
      Run(tail, Answering(GetParam().runs ? std::vector<int>{} : std::vector<int>{kOk}));
  StubRecord record = Record();
  if (GetParam().runs) {
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(record.runs, 1);
    EXPECT_TRUE(record.commandLine == head + tail + added)
        << "received " << record.commandLine.size() << " characters";
    return;
  }
  EXPECT_EQ(record.runs, 0) << "the linker ran with " << record.commandLine.size() << " characters";
  ExpectFailedLink(run, "Error launching '" + Link0Exe() + "':\r\r206 - ");
  EXPECT_EQ(run.exitCode, kLineTooLong);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RewriteLimit,
                         ::testing::Values(RewriteLimitCase{"JustFits", kLongestCommandLine, true},
                                           RewriteLimitCase{"OneOver", kLongestCommandLine + 1,
                                                            false}),
                         ByName());

// A linker path of MAX_PATH characters or more, as a deep installation or an
// expanded variable gives it (a value read from the file stops at 1023
// characters): the system starts no program from there, so the launch fails
// with the usual error box and code, whether the file is there or not. The
// longest path it accepts still runs.

constexpr uint32_t kPathTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE

std::wstring Extended(const std::string& path) {
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

// Folders below `base` whose last one, with "\\LINK0.EXE", makes a path of
// `length` characters; the folders, outermost first.
std::vector<std::string> DeepFolders(const std::string& base, size_t length) {
  const size_t file = strlen("\\LINK0.EXE");
  std::vector<std::string> folders;
  std::string path = base.substr(0, base.size() - 1);
  while (path.size() + file < length) {
    const size_t room = length - path.size() - file;
    path += "\\" + std::string(room > 201 ? 100 : room - 1, 'd');
    folders.push_back(path);
  }
  return folders;
}

struct LongLinkerCase {
  const char* name;
  size_t length;
  bool present;  // the stand-in linker is at that path
  bool runs;
};

using LongLinker = E2eTestWithParam<LongLinkerCase>;

TEST_P(LongLinker, RunsOrIsRefusedWithTheErrorBox) {
  const std::vector<std::string> folders = DeepFolders(Other(), GetParam().length);
  const std::string linker = folders.back() + "\\LINK0.EXE";
  ASSERT_EQ(linker.size(), GetParam().length);
  if (GetParam().present) {
    for (const std::string& folder : folders)
      ASSERT_TRUE(CreateDirectoryW(Extended(folder).c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(CopyFileW(Extended(Link0Exe()).c_str(), Extended(linker).c_str(), FALSE))
        << GetLastError();
  }
  WriteConfig(Project(), "[Options]\r\nRedirect=0\r\nLinker=%QM_LINKER%\r\n");
  RunOptions options = Answering(GetParam().runs ? std::vector<int>{} : std::vector<int>{kOk});
  options.env["QM_LINKER"] = linker;
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  ASSERT_TRUE(run.finished);
  if (GetParam().runs) {
    EXPECT_EQ(run.exitCode, 0u);
    StubRecord record = Record();
    EXPECT_EQ(record.runs, 1);
    EXPECT_EQ(record.commandLine, Quoted(linker) + " " + Quoted(Project() + "Form1.OBJ"));
  } else {
    ExpectFailedLink(run, "Error launching '" + linker + "':\r\r206 - ");
    EXPECT_EQ(run.exitCode, kPathTooLong);
    EXPECT_EQ(Record().runs, 0);
  }
  if (GetParam().present) {
    DeleteFileW(Extended(linker).c_str());
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
      RemoveDirectoryW(Extended(*folder).c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongLinker,
                         ::testing::Values(LongLinkerCase{"Longest", MAX_PATH - 1, true, true},
                                           LongLinkerCase{"OneOver", MAX_PATH, true, false},
                                           LongLinkerCase{"Deep1100", 1100, true, false},
                                           LongLinkerCase{"Deep3000", 3000, true, false},
                                           LongLinkerCase{"Missing3000", 3000, false, false}),
                         ByName());

// Very large configuration files are read through to their end, in bounded time.

std::string TenMegabytesThenARule() {
  std::string text = "[Options]\r\nRedirect=0\r\n[Padding]\r\n";
  const std::string filler(100, 'p');
  for (int i = 0; text.size() < 10 * 1024 * 1024; ++i)
    text += "Key" + std::to_string(i) + "=" + filler + "\r\n";
  return text + "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n";
}

std::string TenThousandRemoveEntries() {
  std::string text = "[Options]\r\nRedirect=0\r\n[Remove]\r\n";
  for (int i = 1; i < 10000; ++i)
    text += std::to_string(i) + "=/NOSUCH" + std::to_string(i) + "\r\n";
  return text + "10000=/DEBUG\r\n";  // the last one matches: the walk went through all
}

struct LargeConfigCase {
  const char* name;
  std::string content;
  const char* tail;
  const char* received;  // the tail as the linker receives it
};

using LargeConfig = E2eTestWithParam<LargeConfigCase>;

TEST_P(LargeConfig, IsReadToItsEnd) {
  WriteFile(Work() + "Quillmere.inf", GetParam().content);
  RunOptions options;
  options.boundMs = 60000;
  RunResult run = Run(GetParam().tail, options);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " " + GetParam().received);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LargeConfig,
    ::testing::Values(LargeConfigCase{"TenMegabytes", TenMegabytesThenARule(),
                                      "a.obj /SUBSYSTEM:WINDOWS", "a.obj /SUBSYSTEM:CONSOLE"},
                      LargeConfigCase{"TenThousandRemoveEntries", TenThousandRemoveEntries(),
                                      "a.obj /DEBUG /SUBSYSTEM:WINDOWS",
                                      "a.obj /SUBSYSTEM:WINDOWS"}),
    ByName());

}  // namespace
}  // namespace e2e
