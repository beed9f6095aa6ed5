// A Quillmere.inf saved while links run: every link gets one whole version of
// the file, never a mix of two nor a version cut short, however the program
// that writes it goes about it.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/launch.h"
#include "platform/win32_platform.h"
#include "startup/link_record.h"

namespace e2e {
namespace {

using quillmere::LinkRecord;

// A version whose rules touch every section, so that reads of two versions
// in one link give a line neither version gives, and a version cut short
// gives a line of its own: Redirect=0 and an Append list of `appended`.
std::string Version(char name, int appended) {
  const std::string v(1, name);
  std::string ini = "[Options]\r\nRedirect=0\r\n[ReplaceOpt]\r\nVERSION=" + v +
                    "\r\n[ReplaceObj]\r\na.obj=" + v + ".obj\r\n[Remove]\r\n1=/" +
                    (name == 'A' ? "OPT" : "DEBUG") + "\r\n[Insert]\r\n1=/INSERTED" + v +
                    "\r\n[Append]\r\n";
  for (int i = 1; i <= appended; ++i)
    ini += std::to_string(i) + "=/" + v + std::to_string(i) + "\r\n";
  return ini;
}

// A link's read that asks whether a writer holds the file keeps writers out
// for that moment; the writers here try again then, as careful ones do (one
// that gave up midway would leave a version cut short, as it wrote it).
HANDLE OpenToWrite(const std::string& path, DWORD disposition, DWORD access = GENERIC_WRITE) {
  for (int attempt = 0;; ++attempt) {
    HANDLE file =
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || attempt == 100)
      return file;
    Sleep(1);
  }
}

bool Put(HANDLE file, const std::string& text) {
  DWORD written = 0;
  return text.empty() ||
         (::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
          written == text.size());
}

// The lines of `text`, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// One save of `text` to `path` as a kind of program saves; false when the
// system refused it this time (a link was reading the file at that moment).
using Saver = std::function<bool(const std::string& path, const std::string& text)>;

// Truncates and writes the rest after a pause, through one handle.
bool TruncateAndPause(const std::string& path, const std::string& text) {
  HANDLE file = OpenToWrite(path, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = Put(file, text.substr(0, 20));
  Sleep(2);
  ok = ok && Put(file, text.substr(20));
  CloseHandle(file);
  return ok;
}

// A generator writing line by line, 1 ms apart, through one handle.
bool LinesThroughOneHandle(const std::string& path, const std::string& text) {
  HANDLE file = OpenToWrite(path, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (const std::string& line : Lines(text)) {
    ok = ok && Put(file, line);
    Sleep(1);
  }
  CloseHandle(file);
  return ok;
}

// The longest a writer here left a version cut short, with nobody holding
// the file, since the last reset. A link can tell such a version only by its
// pauses, so one that stayed as long as a file must rest (a quarter of a
// second) may be read as meant: on a busy machine a 1 ms pause can be that.
std::atomic<DWORD> longestCutShortMs{0};

void NoteCutShort(DWORD sinceMs) {
  const DWORD ms = GetTickCount() - sinceMs;
  for (DWORD seen = longestCutShortMs; ms > seen;)
    if (longestCutShortMs.compare_exchange_weak(seen, ms)) break;
}

// A script appending one line at a time, 1 ms apart, opening the file anew
// for each: between two lines nobody holds it.
bool LinesAppended(const std::string& path, const std::string& text) {
  HANDLE file = OpenToWrite(path, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  for (const std::string& line : Lines(text)) {
    const DWORD since = GetTickCount();
    Sleep(1);
    file = OpenToWrite(path, OPEN_EXISTING, FILE_APPEND_DATA);
    if (file == INVALID_HANDLE_VALUE) return false;
    NoteCutShort(since);
    const bool ok = Put(file, line);
    CloseHandle(file);
    if (!ok) return false;
  }
  return true;
}

// An editor that writes a new file and renames it over the old one.
bool RenameOver(const std::string& path, const std::string& text) {
  const std::string fresh = path + ".new";
  HANDLE file = OpenToWrite(fresh, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = Put(file, text);
  CloseHandle(file);
  return ok && MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// An editor held up for `ms` between emptying the file and writing it anew.
Saver EmptyFor(DWORD ms) {
  return [ms](const std::string& path, const std::string& text) {
    HANDLE file = OpenToWrite(path, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    Sleep(ms);
    file = OpenToWrite(path, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = Put(file, text);
    CloseHandle(file);
    return ok;
  };
}

// Truncates and writes in one go.
bool AtOnce(const std::string& path, const std::string& text) {
  HANDLE file = OpenToWrite(path, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = Put(file, text);
  CloseHandle(file);
  return ok;
}

// How one link of SavedDuringLinks ended.
struct LinkRun {
  DWORD startError = 0;  // non-zero: its process could not be started, for this reason
  bool stuck = false;    // still running at the bound, and ended then
  DWORD exitCode = 0;
  std::string stdError;  // what it wrote to its standard error
  bool Linked() const { return startError == 0 && !stuck && exitCode == 0; }
};

std::string Describe(const LinkRun& run) {
  if (run.startError != 0)
    return "its process did not start: error " + std::to_string(run.startError) + " - " +
           SystemText(run.startError);
  std::string text =
      run.stuck ? "still running after 60 s, ended" : "ended with " + std::to_string(run.exitCode);
  return text + "; its standard error: \"" + run.stdError + "\"";
}

// The environment of this process with QUILLMERE_UNATTENDED=1: a link that
// would show a box writes its text to standard error instead, and ends.
std::string UnattendedEnvironment() {
  std::string block;
  if (char* strings = GetEnvironmentStringsA()) {
    for (const char* p = strings; *p; p += std::strlen(p) + 1) {
      if (_strnicmp(p, "QUILLMERE_", 10) != 0) block.append(p, std::strlen(p) + 1);
    }
    FreeEnvironmentStringsA(strings);
  }
  block.append("QUILLMERE_UNATTENDED=1");
  block.append(2, '\0');
  return block;
}

// Runs LINK.EXE with `tail` in `dir`, unattended, its standard error to
// `errorFile`, and waits for it, up to a bound far beyond what a link takes
// here (its wait for the file is bounded by two seconds). `started` is
// called once its process runs.
LinkRun RunBounded(const std::string& program, const std::string& tail, const std::string& dir,
                   const std::string& errorFile, const std::function<void()>& started) {
  LinkRun run;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE error = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (error == INVALID_HANDLE_VALUE) {
    run.startError = GetLastError();
    return run;
  }
  std::string line = "\"" + program + "\" " + tail;
  std::string env = UnattendedEnvironment();  // this test's LOCALAPPDATA
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdError = error;
  PROCESS_INFORMATION pi{};
  run.startError = StartRetrying([&] {
    return CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, env.data(),
                          dir.c_str(), &si, &pi) != 0;
  });
  CloseHandle(error);
  if (run.startError != 0) return run;
  started();
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
  } else {
    run.stuck = true;
    TerminateProcess(pi.hProcess, 0xDEAD);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  run.stdError = ReadFile(errorFile).value_or("");
  return run;
}

struct WriterCase {
  const char* name;
  Saver save;
  // Between two saves. A program that never pauses for longer than the file
  // must rest makes each link wait until the wait runs out, and read the last
  // version that looked whole; one that lets go of the file between pieces
  // can only be told apart by its pauses, so it pauses between saves.
  DWORD pauseMs;
  int appended;  // entries of the Append list
};

class SavedDuringLinks : public E2eTestWithParam<WriterCase> {
 protected:
  // The records of this test's links, newest first; a record that could not
  // be read fails the test.
  std::vector<LinkRecord> LinkRecords() {
    auto os = quillmere::MakeWin32Platform();
    quillmere::LoadedRecords loaded = quillmere::LoadRecords(*os, 1000);
    for (const quillmere::SkippedRecord& skipped : loaded.skipped)
      ADD_FAILURE() << skipped.path << ": " << skipped.problem << " (" << skipped.error << ")";
    return std::move(loaded.records);
  }
  void ClearLinkRecords() {
    auto os = quillmere::MakeWin32Platform();
    const quillmere::ClearResult cleared = quillmere::ClearRecords(*os);
    ASSERT_TRUE(cleared.failed.empty()) << cleared.failed.front();
  }
};

// The links run in batches of 50, ten at a time, while the writer saves
// over and over, until the writer has saved kSaves times within batches
// (between a batch's first link's start and its last link's end), however
// fast the machine runs the links or the writer. Each batch starts with no
// records, so that every link's record is there to be read.
TEST_P(SavedDuringLinks, EveryLinkGetsOneWholeVersion) {
  constexpr int kLinks = 50, kAtOnce = 10, kSaves = 6;
  // Reached only by a writer that cannot save while links read the file.
  constexpr int kBatches = 20;
  const WriterCase& c = GetParam();
  const std::string config = Work() + "Quillmere.inf";
  const std::string versions[] = {Version('A', c.appended), Version('B', c.appended)};
  const std::string tail = "a.obj b.obj /VERSION:1 /OPT:REF /DEBUG /OUT:x.exe";
  // What each version alone makes of the line.
  std::vector<std::string> expected;
  for (const std::string& version : versions) {
    WriteFile(config, version);
    ASSERT_EQ(Run(tail).exitCode, 0u);
    expected.push_back(LinkRecords().front().commandLine);
  }
  ASSERT_NE(expected[0], expected[1]);

  std::atomic<bool> stop{false};
  std::atomic<int> saves{0};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      if (c.save(config, versions[i % 2])) ++saves;
      Sleep(c.pauseMs);
    }
  });
  struct StopWriter {
    std::atomic<bool>& stop;
    std::thread& writer;
    ~StopWriter() {
      stop = true;
      writer.join();
    }
  } stopWriter{stop, writer};

  // A batch whose writer stalled with a version cut short for as long as a
  // file must rest cannot tell a fault from the machine being busy, so a
  // batch with a torn read runs again then, twice at most in all.
  int savedDuringLinks = 0, repeats = 0;
  for (int batch = 1; savedDuringLinks < kSaves && batch <= kBatches; ++batch) {
    ASSERT_NO_FATAL_FAILURE(ClearLinkRecords());
    longestCutShortMs = 0;
    std::atomic<int> savesAtFirstStart{-1};
    const auto started = [&] {
      int none = -1;
      savesAtFirstStart.compare_exchange_strong(none, saves.load());
    };
    std::vector<LinkRun> runs(kLinks);
    std::vector<std::thread> links;
    for (int i = 0; i < kAtOnce; ++i) {
      links.emplace_back([&, i] {
        for (int k = i; k < kLinks; k += kAtOnce) {
          const std::string errorFile = Root() + "link-" + std::to_string(k) + ".err";
          runs[k] = RunBounded(LinkExe(), tail, Work(), errorFile, started);
        }
      });
    }
    for (std::thread& link : links) link.join();
    const int savedNow = saves.load();

    // Every link ran the linker and left a record; one that did not says how it ended.
    for (int k = 0; k < kLinks; ++k)
      EXPECT_TRUE(runs[k].Linked())
          << "batch " << batch << ", link " << k << ": " << Describe(runs[k]);
    std::vector<LinkRecord> records = LinkRecords();
    ASSERT_EQ(records.size(), static_cast<size_t>(kLinks)) << "batch " << batch;
    const auto torn = std::count_if(records.begin(), records.end(), [&](const LinkRecord& r) {
      return r.commandLine != expected[0] && r.commandLine != expected[1];
    });
    const DWORD stalled = longestCutShortMs;
    // A link whose wait ran out while the writer held the file goes ahead
    // with the last version that looked whole, and says so (not rested): on
    // a machine busy enough that the writer never let go within the wait,
    // that may be one cut short at a line's end.
    const bool tornUnrested = std::all_of(records.begin(), records.end(), [&](const LinkRecord& r) {
      return r.commandLine == expected[0] || r.commandLine == expected[1] || !r.configRested;
    });
    if (torn > 0 && (stalled >= 250 || tornUnrested) && repeats < 2) {
      ++repeats;
      std::printf("batch %d: %d torn reads, the writer stalled %lu ms%s; again\n", batch,
                  static_cast<int>(torn), static_cast<unsigned long>(stalled),
                  tornUnrested ? ", each by a link whose wait ran out" : "");
      continue;
    }
    for (const LinkRecord& r : records) {
      const bool one = r.commandLine == expected[0] || r.commandLine == expected[1];
      EXPECT_TRUE(one) << r.commandLine.substr(0, 300);
    }
    ASSERT_EQ(torn, 0) << "batch " << batch << ": the writer stalled at most " << stalled << " ms";
    if (savesAtFirstStart >= 0) savedDuringLinks += savedNow - savesAtFirstStart;
  }
  EXPECT_GE(savedDuringLinks, kSaves) << "the file was not saved while the links ran";
}

INSTANTIATE_TEST_SUITE_P(Writers, SavedDuringLinks,
                         ::testing::Values(WriterCase{"TruncateAndPause", TruncateAndPause, 10, 5},
                                           WriterCase{"LinesThroughOneHandle",
                                                      LinesThroughOneHandle, 10, 5},
                                           WriterCase{"LinesAppended", LinesAppended, 400, 5},
                                           WriterCase{"RenameOver", RenameOver, 10, 5},
                                           WriterCase{"EmptyFor50ms", EmptyFor(50), 10, 5},
                                           WriterCase{"TightLoop", AtOnce, 0, 5},
                                           WriterCase{"LargeTightLoop", AtOnce, 0, 1000}),
                         ByName());

// Whether a program has `path` open for reading at this moment: an open for
// writing that lets nobody read beside it fails then, and only then (a
// handle of this program that reads it counts too).
bool BeingRead(const std::string& path) {
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Waits until a link reads `path`, calling `meanwhile` every 200 ms; false
// when none has after a minute. A link reads the file again every few
// milliseconds while it waits for it, so one of its reads is seen.
bool WaitUntilRead(const std::string& path, const std::function<void()>& meanwhile = {}) {
  const DWORD start = GetTickCount();
  for (DWORD last = start; !BeingRead(path); Sleep(0)) {
    if (GetTickCount() - start > 60000) return false;
    if (meanwhile && GetTickCount() - last >= 200) {
      meanwhile();
      last = GetTickCount();
    }
  }
  return true;
}

// A program that holds the file open for writing, for the whole link or for
// half a second of it once the link reads it: the link waits for it to let go
// and the file to rest, but no longer than the wait's bound; then it goes
// ahead with what it read, and its record and, with nobody at the desktop,
// its standard error say so.
struct HolderCase {
  const char* name;
  DWORD heldMs;  // INFINITE: until the link has ended
  bool rested;
};

class HeldByAWriter : public E2eTestWithParam<HolderCase> {};

TEST_P(HeldByAWriter, TheLinkWaitsWithinItsBound) {
  const HolderCase& c = GetParam();
  const std::string config = Work() + "Quillmere.inf";
  WriteFile(config, "[Options]\r\nRedirect=0\r\n[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  Sleep(300);  // at rest: written longer ago than a file must rest
  // For writing only, so that a read shows (BeingRead).
  HANDLE holder = OpenToWrite(config, OPEN_EXISTING);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
  bool seen = false;
  std::thread release([&] {
    if (c.heldMs != INFINITE) {
      seen = WaitUntilRead(config);
      Sleep(c.heldMs);
      CloseHandle(holder);
    }
  });
  RunOptions options;
  options.env["QUILLMERE_UNATTENDED"] = "1";
  options.stdErrorFile = Root() + "stderr.txt";
  const RunResult run = Run("a.obj /SUBSYSTEM:WINDOWS", options);
  release.join();
  if (c.heldMs == INFINITE) CloseHandle(holder);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record().commandLine, Quoted(Link0Exe()) + " a.obj /SUBSYSTEM:CONSOLE");
  auto os = quillmere::MakeWin32Platform();
  const LinkRecord r = quillmere::LoadRecords(*os, 1).records.at(0);
  EXPECT_EQ(r.configRested, c.rested);
  const std::string notice = "Quillmere: " + config + " was still being written after ";
  EXPECT_EQ(ReadFile(Root() + "stderr.txt").value_or("").find(notice) == 0, !c.rested);
  if (c.rested) {
    // Held from before its first read until heldMs after a later one; the
    // file itself was written long ago, so once let go it has rested, well
    // before the wait's bound.
    ASSERT_TRUE(seen) << "the link never read the file";
    EXPECT_GE(r.configWaitMs, c.heldMs);
    EXPECT_LT(r.configWaitMs, 2000u);
  } else {
    EXPECT_GE(r.configWaitMs, 2000u);
    EXPECT_LT(r.configWaitMs, 3000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Quillmere, HeldByAWriter,
                         ::testing::Values(HolderCase{"ForHalfASecond", 500, true},
                                           HolderCase{"ThroughoutTheLink", INFINITE, false}),
                         ByName());

// An editor that leaves the file empty for a while before it writes the new
// version: a link that starts meanwhile reads by the file system's own times
// that the empty file is too young to be meant, and waits for the version.
// The editor empties the file again as the link reads it (and every 200 ms
// until then, while the link is starting), and is held up from there on.
class EmptiedByAnEditor : public E2eTestWithParam<DWORD> {};

TEST_P(EmptiedByAnEditor, TheLinkReadsTheVersionWrittenAfter) {
  const std::string config = Work() + "Quillmere.inf";
  const std::string tail = "a.obj /OUT:x.exe";
  auto os = quillmere::MakeWin32Platform();
  WriteFile(config, Version('B', 3));
  Sleep(300);  // at rest
  ASSERT_EQ(RunAndWait(LinkExe(), tail, Work()), 0u);
  const std::string expected = quillmere::LoadRecords(*os, 1).records.at(0).commandLine;
  WriteFile(config, "[Options]\r\nRedirect=0\r\n");
  Sleep(300);

  const auto empty = [&] {
    HANDLE file = OpenToWrite(config, CREATE_ALWAYS);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  };
  empty();
  bool seen = false;
  std::thread editor([&] {
    seen = WaitUntilRead(config, empty);
    empty();
    Sleep(GetParam());
    HANDLE file = OpenToWrite(config, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return;
    Put(file, Version('B', 3));
    CloseHandle(file);
  });
  const DWORD code = RunAndWait(LinkExe(), tail, Work());
  editor.join();
  ASSERT_TRUE(seen) << "the link never read the file";
  EXPECT_EQ(code, 0u);
  const LinkRecord r = quillmere::LoadRecords(*os, 1).records.at(0);
  EXPECT_EQ(r.commandLine, expected);
  EXPECT_TRUE(r.configRested);
  EXPECT_GE(r.configWaitMs, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Quillmere, EmptiedByAnEditor, ::testing::Values(100, 400, 900),
                         [](const ::testing::TestParamInfo<DWORD>& param) {
                           return "For" + std::to_string(param.param) + "ms";
                         });

}  // namespace
}  // namespace e2e
