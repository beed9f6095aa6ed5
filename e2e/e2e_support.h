// What the end-to-end tests share: a fresh folder laid out like the IDE's
// (LINK.EXE, the stand-in LINK0.EXE, project folders with spaces), a launch of
// LINK.EXE with a byte-exact command line, a watcher that reads and answers
// the program's message boxes, and the record that the stand-in linker wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/stub_record.h"
#include "platform/by_name.h"

namespace e2e {

// QM_STUB_SLEEP_MS of a stand-in that runs on until the test ends it
// (EndLeftoverProcess): far longer than any test takes on the slowest
// machine, yet one that a failed test left behind ends by itself.
inline constexpr const char* kRunsUntilEnded = "120000";

// What the stand-in linker writes to its standard output and standard error.
inline constexpr const char* kStubOutput = "stub stdout\r\nstub stderr\r\n";

inline constexpr int kOk = 1;      // IDOK
inline constexpr int kCancel = 2;  // IDCANCEL

// One message box as the watcher found it, before it was answered.
struct Box {
  std::string caption;
  std::string text;
  bool hasCancel = false;  // OK and Cancel, rather than OK alone
  // Which icon it shows cannot be told from outside under Wine (icon handles
  // are the showing process's own), only whether it shows one.
  bool hasIcon = false;
  std::optional<std::string> clipboard;  // CF_TEXT while the box was open
};

struct RunResult {
  bool finished = false;  // ended within the bound
  uint32_t exitCode = 0;
  std::vector<Box> boxes;
  // RunOptions::contained: how many processes the run started in all, itself
  // included (0 when the system cannot tell).
  uint32_t processes = 0;
  // RunOptions::contained: how many of them were still running when it ended.
  uint32_t stillRunning = 0;
};

struct RunOptions {
  std::string currentDirectory;            // empty: the fixture's work folder
  std::map<std::string, std::string> env;  // added to the inherited environment
  std::vector<int> answers;                // one per expected box, in order
  // Called with each box while it is still open, before it is answered.
  std::function<void(const Box&)> whileOpen;
  uint32_t boundMs = 20000;  // a run that takes longer is stuck
  // The program gets no standard handles, as the development environment
  // starts its linker, unless one of these is set. Set: its standard error is
  // this file, made anew.
  std::string stdErrorFile;
  // Set: its standard input, output and error (HANDLEs, inheritable, or null
  // for one it does not get), as a build tool or a console hands them;
  // stdErrorFile is then not used.
  struct Handles {
    void* input = nullptr;
    void* output = nullptr;
    void* error = nullptr;
  };
  std::optional<Handles> stdHandles;
  // Set: this program is started in place of LINK.EXE, with the same tail,
  // in a console of its own (a copy of the stand-in that runs LINK.EXE, as a
  // prompt's console runs what is typed there: QM_STUB_RUN).
  std::string program;
  // Set: the window station and desktop ("station\\desktop") the program runs on.
  std::string desktop;
  // The run and every process it starts, however indirectly, are held in one
  // job and ended together after the run: for runs that might start
  // themselves over and over.
  bool contained = false;
  // The tail is UTF-8, and the program is started by the wide function, as a
  // caller that works in Unicode starts it (the folders of the fixture are
  // plain ASCII, so they read the same either way).
  bool unicode = false;
  // Called with the program's process once it runs, before the wait.
  std::function<void(void* process)> whileRunning;  // a HANDLE
};

inline RunOptions Answering(std::vector<int> answers) {
  RunOptions options;
  options.answers = std::move(answers);
  return options;
}

// Base fixture: every test gets its own folder "Quillmere e2e <pid>-<n>" in
// the temp folder, holding VB98 (LINK.EXE and LINK0.EXE), "My Project",
// "Other Dir", work (the current directory of the run) and AppData, the
// LOCALAPPDATA of every program the test starts, where the program keeps its
// record of links. It is removed when the test passes and kept, with a
// message saying where, when it fails.
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Folders, each with a trailing backslash.
  const std::string& Root() const { return root_; }
  std::string Vb98() const { return root_ + "VB98\\"; }
  std::string Project() const { return root_ + "My Project\\"; }
  std::string Other() const { return root_ + "Other Dir\\"; }
  std::string Work() const { return root_ + "work\\"; }
  std::string LocalAppData() const { return root_ + "AppData\\"; }
  std::string LinkRecordFolder() const { return LocalAppData() + "Quillmere\\"; }
  std::string LinkExe() const { return Vb98() + "LINK.EXE"; }
  std::string Link0Exe() const { return Vb98() + "LINK0.EXE"; }
  std::string RecordPath() const { return root_ + "stub-record.txt"; }
  // The program as the build made it.
  static std::string ProgramExe();

  // `text` with <root>, <vb>, <proj>, <other> and <work> replaced by those folders.
  std::string Expand(std::string text) const;
  // Writes Quillmere.inf into `folder`, with Expand applied to `text`.
  void WriteConfig(const std::string& folder, const std::string& text) const;

  // Runs LINK.EXE with `tail` after its quoted path, exactly as given.
  RunResult Run(const std::string& tail, RunOptions options = {});
  // The stand-in's record of its last run; runs == 0 when it never ran.
  StubRecord Record() const;
  // One record per run, in the order the runs wrote them.
  std::vector<StubRecord> Records() const;
  // The record, waiting up to `boundMs` for a run that the program left behind
  // to write it (a linker that is still starting when the program gives up).
  StubRecord WaitForRecord(uint32_t boundMs = 30000) const;

 private:
  std::string root_;
};

using quillmere::ByName;

template <typename T>
class E2eTestWithParam : public E2eTest, public ::testing::WithParamInterface<T> {};

// Held by a test whose run puts text on the clipboard. The clipboard belongs
// to the whole Wine session: the 32-bit and 64-bit suites, run side by side,
// would otherwise overwrite each other's copy while a dialog is open.
class ClipboardLock {
 public:
  ClipboardLock();
  ~ClipboardLock();
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;

 private:
  void* mutex_;
};

// Files.
void WriteFile(const std::string& path, const std::string& content);
std::optional<std::string> ReadFile(const std::string& path);
bool FileExists(const std::string& path);
bool SetAttributes(const std::string& path, uint32_t attributes);  // FILE_ATTRIBUTE_*
uint32_t Attributes(const std::string& path);

// A path as the build wrote it ("/tmp/b/x.exe" under Wine, "C:/b/x.exe" on
// Windows) in the form Windows programs take: Wine maps / to Z:\.
std::string WindowsPath(std::string path);

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// The path in double quotes, as a command line writes it.
std::string Quoted(const std::string& path);

// The system's text for a code, as FormatMessage gives it.
std::string SystemText(uint32_t code);
// The text of an error box of a failed link: its first line ("Error
// launching 'x':"), the code in decimal with `text`, and its last line,
// which says where to look.
std::string ErrorReport(const std::string& first, uint32_t code, const std::string& text,
                        const std::string& last);
// That last line: "KEY= in [SECTION] is set in line N of FILE." and where to
// learn more; `key` empty: the last words alone.
std::string WhereToLook(const std::string& key, int line, const std::string& file,
                        const std::string& section = "Options");
// A box's text as the record of the link keeps it: its line breaks as LF.
std::string WithLfBreaks(const std::string& text);

// Test inputs. A tail of `length` characters shaped like the environment's
// (quoted object paths with spaces, options), and 64 KiB of the same
// pseudo-random bytes on every run.
std::string LongTail(size_t length);
std::string RandomBytes();

// `text` with its CR LF line ends read as LF.
std::string WithLf(const std::string& text);

// What a program started by RunProgram printed, CR LF line ends read as LF,
// and the bytes exactly as its redirected output files got them.
struct ProgramResult {
  uint32_t exitCode = 0xFFFFFFFF;
  std::string out;
  std::string err;
  std::string outBytes;
  std::string errBytes;
};

// Runs `exe` with `tail` behind its quoted path, byte for byte, in `cwd`,
// with its standard output and error going to files in the folder `scratch`,
// and collects what it printed. A run that takes longer than 20 seconds is a
// failure and is ended.
ProgramResult RunProgram(const std::string& exe, const std::string& tail, const std::string& cwd,
                         const std::string& scratch);

// Ends a process still running after the program has finished (a linker left
// behind by a time-out); true when it was still running.
bool EndLeftoverProcess(uint32_t pid);

}  // namespace e2e
