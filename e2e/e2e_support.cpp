/*
 * Runs the program under test in a throwaway folder tree and gathers what came of it: exit code,
 * message boxes and the records its stubs wrote. SetUp has to come before Run, as it makes the
 * folders and copies in the program and the stub linker; TearDown removes the tree unless the test
 * failed. Run sends a filtered environment through StartProcess and StartOnce to CreateProcess,
 * has a DialogWatcher answer boxes while it waits, and names the record file in QM_STUB_RECORD,
 * which Records reads back later. Around that lie helpers for files, leftover processes and
 * expected texts, and RunProgram, which captures a program's two output streams in files and
 * watches for no boxes.
 */
#include "e2e/e2e_support.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "e2e/dialog_watcher.h"
#include "e2e/launch.h"

namespace e2e {

// Wine shows the Unix root as drive Z:, so "/build/a.exe" becomes "Z:\build\a.exe". A path that
// does not begin with a slash only has its slashes turned.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

namespace {

std::string TempFolder() {
  char buffer[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  // The returned length leaves out the terminating null, so exactly the path is taken.
  std::string path(buffer, n);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// Windows ignores case in variable names, so "qm_stub_exit" has to be caught like "QM_STUB_EXIT".
bool CaseInsensitiveStartsWith(const std::string& text, const char* prefix) {
  size_t n = strlen(prefix);
  return text.size() >= n && _strnicmp(text.c_str(), prefix, n) == 0;
}

// The inherited environment without any earlier QM_ or QUILLMERE_ settings, plus `extra`.
std::string EnvironmentBlock(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  if (char* strings = GetEnvironmentStringsA()) {
    // The strings lie one behind the other, each with its own null, and an empty one ends them.
    for (const char* p = strings; *p; p += strlen(p) + 1) {
      std::string entry = p;
      if (!CaseInsensitiveStartsWith(entry, "QM_") &&
          !CaseInsensitiveStartsWith(entry, "QUILLMERE_"))
        entries.push_back(entry);
    }
    FreeEnvironmentStringsA(strings);
  }
  // Added behind the filter, which would otherwise drop the QM_ and QUILLMERE_ settings the test
  // asks for.
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  // CreateProcess expects the block sorted by name without regard to case.
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  });
  std::string block;
  for (const auto& entry : entries) block += entry + '\0';
  // A second null ends the block: A=1 and B=2 give "A=1\0B=2\0\0".
  block += '\0';
  return block;
}

// Where a Windows path lies on the Unix side, when running under Wine.
std::string UnixPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(const WCHAR*);
  auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  // Only Wine's kernel32 exports this function; on Windows itself the result is empty and TearDown
  // prints the Windows path alone.
  if (toUnix == nullptr) return {};
  std::wstring wide(path.begin(), path.end());
  char* unix = toUnix(wide.c_str());
  if (unix == nullptr) return {};
  std::string result = unix;
  // Wine allocates the returned name on the process heap, so it has to be freed there.
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

// Wide, so that files a test named in any characters (a program named in
// Kanji) go too: through the code page they would be "??" and stay.
void RemoveTreeW(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  // The folder has to end in a backslash, since the pattern and the names are appended directly.
  // One that does not exist gives no search handle and the function ends without effect, which
  // SetUp relies on for a fresh name.
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two would search the same folder again without end, or climb into the
      // parent and delete there.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + name;
      // DeleteFileW refuses a read-only file, and tests can set that attribute through
      // SetAttributes.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTreeW(path + L"\\");
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    // The search has to be closed first: a folder with an open search handle does not go away.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

void RemoveTree(const std::string& folder) {
  // The ANSI code page never yields more wide characters than bytes, so this size suffices; the
  // resize then cuts to the count. Under code page 932, ten bytes with one two-byte character give
  // nine.
  std::wstring wide(folder.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, folder.data(),
                                                      static_cast<int>(folder.size()), wide.data(),
                                                      static_cast<int>(wide.size()))));
  RemoveTreeW(wide);
}

std::string Describe(const Box& box) {
  std::string text = box.text;
  // A bare carriage return would send the console back to the start of the line and overwrite the
  // message.
  std::replace(text.begin(), text.end(), '\r', '|');
  return "[" + box.caption + "] " + text;
}

// Failures are added without ending the test, so Run still returns its result. With one box
// expected and three seen, the second and third are described; with too few, only the counts are
// given.
void CheckBoxCount(const std::vector<Box>& boxes, size_t expected) {
  for (size_t i = expected; i < boxes.size(); ++i)
    ADD_FAILURE() << "message box nobody expected (answered Cancel): " << Describe(boxes[i]);
  if (boxes.size() < expected)
    ADD_FAILURE() << "expected " << expected << " message box(es), saw " << boxes.size();
}

std::wstring FromUtf8(const std::string& text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here. The
  // first call below only measures, the second converts; with an explicit length no terminating
  // null is counted.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

// One start, by the ANSI function, or by the wide one with the command line
// taken as UTF-8, as a caller that works in Unicode starts the program. The
// handles are always given: without them Wine would hand the program those
// of the test.
BOOL StartOnce(const std::string& program, std::string& commandLine, std::string& environment,
               const std::string& directory, const RunOptions::Handles& handles,
               std::string& desktop, DWORD flags, bool unicode, PROCESS_INFORMATION& process) {
  // Inheritance is turned on only when a handle is given. It then covers every inheritable handle
  // of the test process, not just these three.
  const bool inherit = handles.input || handles.output || handles.error;
  if (!unicode) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!desktop.empty()) startup.lpDesktop = desktop.data();
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles.input;
    startup.hStdOutput = handles.output;
    startup.hStdError = handles.error;
    return CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags,
                          environment.data(), directory.c_str(), &startup, &process);
  }
  // CreateProcessW may write into the command line, so it gets a buffer of its own.
  std::wstring wideLine = FromUtf8(commandLine);
  std::wstring wideDesktop = FromUtf8(desktop);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!wideDesktop.empty()) startup.lpDesktop = wideDesktop.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles.input;
  startup.hStdOutput = handles.output;
  startup.hStdError = handles.error;
  // The environment stays an ANSI block even here: without CREATE_UNICODE_ENVIRONMENT in the
  // flags, CreateProcessW reads it as one.
  return CreateProcessW(FromUtf8(program).c_str(), wideLine.data(), nullptr, nullptr, inherit,
                        flags, environment.data(), FromUtf8(directory).c_str(), &startup, &process);
}

// Starts the program (see StartRetrying). `handles` are its standard
// handles; `flags` are CreateProcess's.
bool StartProcess(const std::string& program, std::string commandLine, std::string environment,
                  const std::string& directory, const RunOptions::Handles& handles,
                  std::string desktop, DWORD flags, bool unicode, PROCESS_INFORMATION& process) {
  // Command line, environment and desktop came by value, so the writable buffers CreateProcess
  // needs belong to this call and the caller's strings stay as they are.
  const uint32_t error = StartRetrying([&] {
    return StartOnce(program, commandLine, environment, directory, handles, desktop, flags, unicode,
                     process) != 0;
  });
  if (error == 0) return true;
  ADD_FAILURE() << "cannot start " << program << ": " << error;
  return false;
}

// The caller closes the handle. Failure gives null, not INVALID_HANDLE_VALUE, because StartOnce
// takes a handle that is not null as one that was given.
HANDLE NewInheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot create " << path << ": " << GetLastError();
    return nullptr;
  }
  return file;
}

// A job that ends every process in it when its handle is closed.
HANDLE NewJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // The kill-on-close limit is accepted only through the extended structure; the basic one has no
  // effect for it.
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                 sizeof accounting, nullptr))
    return {};
  return accounting;
}

}  // namespace

std::string E2eTest::ProgramExe() { return WindowsPath(QM_PROGRAM_EXE); }

void E2eTest::SetUp() {
  static std::atomic<int> counter{0};
  // Process ids come again in later runs: a folder that an earlier run kept
  // for inspection, or could not remove, is removed, or passed over when it
  // cannot be, rather than taken as this test's.
  do {
    // The counter is shared by the tests of this process, giving names such as "Quillmere e2e
    // 1234-1". The blank means that paths below the root need quotes on a command line.
    root_ = TempFolder() + "Quillmere e2e " + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + "\\";
    RemoveTree(root_);
  } while (GetFileAttributesA(root_.c_str()) != INVALID_FILE_ATTRIBUTES);
  // CreateDirectoryA makes only the last level of a path, so a parent has to stand before the
  // folders in it. A failed assertion leaves only this SetUp: a derived one has to check
  // HasFatalFailure before it goes on.
  for (const std::string& folder : {root_, Vb98(), Project(), Other(), Work(), LocalAppData()})
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder << ": " << GetLastError();
  // Inherited by every program the test starts: the records of its links
  // stay in its own folder, apart from those of tests running beside it.
  SetEnvironmentVariableA("LOCALAPPDATA", LocalAppData().c_str());
  // The program takes the linker's name, and the stub takes the name under which the program looks
  // for the real linker.
  ASSERT_TRUE(CopyFileA(WindowsPath(QM_PROGRAM_EXE).c_str(), LinkExe().c_str(), FALSE))
      << "copy " << QM_PROGRAM_EXE << ": " << GetLastError();
  ASSERT_TRUE(CopyFileA(WindowsPath(QM_STUB_LINKER_EXE).c_str(), Link0Exe().c_str(), FALSE))
      << "copy " << QM_STUB_LINKER_EXE << ": " << GetLastError();
}

void E2eTest::TearDown() {
  // Failures that did not stop the test count too, such as those Run adds for a wrong number of
  // boxes.
  if (HasFailure()) {
    const std::string unixPath = UnixPath(root_);
    std::cout << "[   KEPT   ] test folder kept for inspection: " << root_
              << (unixPath.empty() ? "" : " (" + unixPath + ")") << std::endl;
    return;
  }
  RemoveTree(root_);
  if (GetFileAttributesA(root_.c_str()) != INVALID_FILE_ATTRIBUTES)
    std::cout << "[   NOTE   ] could not remove " << root_ << std::endl;
}

std::string E2eTest::Expand(std::string text) const {
  const std::pair<const char*, std::string> names[] = {{"<root>", root_},
                                                       {"<vb>", Vb98()},
                                                       {"<proj>", Project()},
                                                       {"<other>", Other()},
                                                       {"<work>", Work()}};
  for (const auto& [name, folder] : names) {
    // The search goes on behind the inserted folder, so inserted text is not searched again for
    // the same name. Names not in the table stay as they are, which is why CrashTest replaces
    // <cmd> itself before calling this.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, strlen(name), folder);
      at += folder.size();
    }
  }
  return text;
}

void E2eTest::WriteConfig(const std::string& folder, const std::string& text) const {
  WriteFile(folder + "Quillmere.inf", Expand(text));
}

RunResult E2eTest::Run(const std::string& tail, RunOptions options) {
  RunResult result;
  const std::string program = options.program.empty() ? LinkExe() : options.program;
  std::string commandLine = Quoted(program) + " " + tail;
  // Set last, so it wins over a value from the test. The stubs inherit it through the program, and
  // Records reads the same path.
  options.env["QM_STUB_RECORD"] = RecordPath();
  std::string environment = EnvironmentBlock(options.env);
  std::string directory = options.currentDirectory.empty() ? Work() : options.currentDirectory;
  // Handles given by the test take precedence: with stdHandles set, no file is made for standard
  // error.
  HANDLE stdError = options.stdErrorFile.empty() || options.stdHandles
                        ? nullptr
                        : NewInheritableFile(options.stdErrorFile);
  RunOptions::Handles handles;
  handles.error = stdError;
  HANDLE job = options.contained ? NewJob() : nullptr;
  if (options.contained && job == nullptr) ADD_FAILURE() << "no job: " << GetLastError();
  // With a job the program starts suspended. It has to be in the job before it runs, or a child it
  // started early would stay outside, uncounted and not ended with the rest.
  const DWORD flags =
      (job ? CREATE_SUSPENDED : 0) | (options.program.empty() ? 0 : CREATE_NEW_CONSOLE);
  PROCESS_INFORMATION process{};
  const bool started = StartProcess(program, commandLine, environment, directory,
                                    options.stdHandles.value_or(handles), options.desktop, flags,
                                    options.unicode, process);
  // The program holds its own inherited copy by now, so the test's can go, whether the start
  // worked or not.
  if (stdError != nullptr) CloseHandle(stdError);
  if (!started) {
    if (job != nullptr) CloseHandle(job);
    return result;
  }
  if (job != nullptr) {
    if (!AssignProcessToJobObject(job, process.hProcess))
      ADD_FAILURE() << "cannot hold the run in a job: " << GetLastError();
    // Resumed even when the job refused it; otherwise it would stay suspended until the bound ran
    // out.
    ResumeThread(process.hThread);
  }
  CloseHandle(process.hThread);
  // Watching starts before the wait, because a box left open would hold the program until the
  // bound.
  DialogWatcher watcher(process.dwProcessId, options.answers, options.whileOpen);
  // Runs on this thread, so the time it takes comes before boundMs begins to count.
  if (options.whileRunning) options.whileRunning(process.hProcess);
  result.finished = WaitForSingleObject(process.hProcess, options.boundMs) == WAIT_OBJECT_0;
  if (!result.finished) {
    ADD_FAILURE() << "LINK.EXE still running after " << options.boundMs << " ms; terminated";
    TerminateProcess(process.hProcess, 0xDEAD);
    // TerminateProcess returns before the process is gone; without this wait the exit code could
    // still read as STILL_ACTIVE (259).
    WaitForSingleObject(process.hProcess, 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exitCode = code;
  CloseHandle(process.hProcess);
  if (job != nullptr) {
    // Counted before the job is terminated, as stillRunning is to show what outlived the program
    // by itself. The total also includes processes that have already ended.
    const JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = Accounting(job);
    result.processes = accounting.TotalProcesses;
    result.stillRunning = accounting.ActiveProcesses;
    TerminateJobObject(job, 0xDEAD);
    CloseHandle(job);
  }
  result.boxes = watcher.Finish();
  // The scripted answers double as the expected count: a test that gives one answer expects
  // exactly one box.
  CheckBoxCount(result.boxes, options.answers.size());
  return result;
}

StubRecord E2eTest::Record() const {
  const std::vector<StubRecord> records = Records();
  // The last record is the latest program's: after a link with commands, a command's rather than
  // the linker's. Without any, the default record with runs at 0 says that nothing ran.
  return records.empty() ? StubRecord() : records.back();
}

std::vector<StubRecord> E2eTest::Records() const {
  // A record file that does not exist reads as empty text, so a run that started no stub gives no
  // records.
  return ParseStubRecords(ReadFile(RecordPath()).value_or(""));
}

StubRecord E2eTest::WaitForRecord(uint32_t boundMs) const {
  StubRecord record = Record();
  // Only the sleeps count towards the bound: 200 ms allows four, with one more look after the
  // last. When time runs out, the record returned still has runs at 0.
  for (uint32_t waited = 0; record.runs == 0 && waited < boundMs; waited += 50) {
    Sleep(50);
    record = Record();
  }
  return record;
}

ClipboardLock::ClipboardLock() : mutex_(CreateMutexA(nullptr, FALSE, "Quillmere e2e clipboard")) {
  // An abandoned mutex counts as taken, so a test run that died holding it does not block the next
  // one.
  if (mutex_ && WaitForSingleObject(mutex_, 60000) == WAIT_TIMEOUT)
    ADD_FAILURE() << "the clipboard stayed taken by another test run for 60 s";
}

ClipboardLock::~ClipboardLock() {
  if (mutex_) {
    // A mutex belongs to the thread that took it, so the lock has to be destroyed on the thread
    // that made it. After a timeout it is not owned, and this call merely fails.
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
  DWORD written = 0;
  // The colons pick the Windows function over this one of the same name. The result is checked
  // only after the handle is closed, since a failed ASSERT returns at once.
  BOOL ok =
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == content.size()) << path;
}

std::optional<std::string> ReadFile(const std::string& path) {
  // Sharing for writing lets a log be read while another process still has it open. A file that
  // cannot be opened gives nullopt, an empty one an empty string.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) content.append(buffer, n);
  CloseHandle(file);
  return content;
}

// True for a folder as well as for a file.
bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != 0;
}

uint32_t Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// Nothing inside is escaped. The path should not end in a backslash, which a C runtime would read
// together with the closing quote as a literal quote.
std::string Quoted(const std::string& path) {
  std::string quoted = "\"";
  quoted += path;
  quoted += '"';
  return quoted;
}

std::string SystemText(uint32_t code) {
  char text[256];
  // No arguments are passed, so placeholders such as %1 have to be left in the text. A code
  // without a message gives an empty string.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  return std::string(text, n);
}

std::string ErrorReport(const std::string& first, uint32_t code, const std::string& text,
                        const std::string& last) {
  std::string report = first + "\r\r" + std::to_string(code) + " - " + text;
  // System messages usually bring their own line break, "Access is denied.\r\n", and get no other;
  // text such as "Bad file" gets a "\r" so that the last part starts on a new line.
  if (report.back() != '\n') report += '\r';
  return report + last;
}

std::string WhereToLook(const std::string& key, int line, const std::string& file,
                        const std::string& section) {
  const std::string more = "QuillmereTool check --last tells more.";
  // Without a key there is no line to point at, and the other arguments are ignored.
  if (key.empty()) return more;
  return key + "= in [" + section + "] is set in line " + std::to_string(line) + " of " + file +
         ". " + more;
}

std::string WithLfBreaks(const std::string& text) {
  // The pairs go first: were single returns replaced before them, "\r\n" would become two line
  // breaks. "a\r\nb\rc" gives "a\nb\nc".
  return Replaced(Replaced(text, "\r\n", "\n"), "\r", "\n");
}

bool EndLeftoverProcess(uint32_t pid) {
  HANDLE process =
      OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  // A process that has ended can still be opened while somebody holds a handle to it, but it is
  // signaled then. So true means that it was really running and had to be ended.
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  if (running) {
    TerminateProcess(process, 0);
    // A running program's file cannot be deleted, so its end is awaited before TearDown removes
    // the folder.
    WaitForSingleObject(process, 5000);
  }
  CloseHandle(process);
  return running;
}

std::string LongTail(size_t length) {
  std::string tail;
  for (int i = 0; tail.size() < length; ++i)
    tail +=
        "\"C:\\My Project\\Module" + std::to_string(i) + ".OBJ\"  /X:" + std::to_string(i) + ' ';
  // Cut to the exact length, even in the middle of an argument. The first piece has 34 characters,
  // so a length of 40 keeps it and the six characters "C:\My with their opening quote from the
  // second.
  tail.resize(length);
  return tail;
}

std::string RandomBytes() {
  std::string bytes(64 * 1024, '\0');
  uint32_t state = 12345;  // fixed, so every run reads the same file
  for (char& byte : bytes) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same everywhere:
    // the first state is 3554416254, whose top byte is 0xD3. The top byte is used because the low
    // bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

namespace {

HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so `to` may contain `from`: "a" replaced by "aa"
  // ends after one step. `from` must not be empty, as it would match again without end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string WithLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a return directly before a line feed is dropped: "a\r\r\nb" gives "a\r\nb". A lone one
    // stays, unlike in WithLfBreaks, so a test can still see it.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

ProgramResult RunProgram(const std::string& exe, const std::string& tail, const std::string& cwd,
                         const std::string& scratch) {
  constexpr DWORD kBoundMs = 20000;
  ProgramResult result;
  // One pair of files per run, removed with the test's folder.
  static int runs = 0;
  const std::string number = std::to_string(++runs);
  const std::string outPath = scratch + "program-out-" + number + ".txt";
  const std::string errPath = scratch + "program-err-" + number + ".txt";
  HANDLE out = InheritableFile(outPath);
  HANDLE err = InheritableFile(errPath);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::string commandLine = Quoted(exe) + " " + tail;
  PROCESS_INFORMATION process{};
  const uint32_t error = StartRetrying([&] {
    // The child has no console, so what it prints reaches the test through the two files. It
    // inherits the test's environment unfiltered, with the LOCALAPPDATA that SetUp set.
    return CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                          nullptr, cwd.c_str(), &startup, &process) != 0;
  });
  // Closed before the error is looked at, so a failed start leaves no handle open either.
  CloseHandle(out);
  CloseHandle(err);
  if (error != 0) {
    ADD_FAILURE() << "cannot start " << exe << ": " << error;
    return result;
  }
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, kBoundMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << exe << " still running after " << kBoundMs << " ms; terminated";
    TerminateProcess(process.hProcess, 0xDEAD);
    WaitForSingleObject(process.hProcess, 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  result.exitCode = code;
  // Read only after the process has ended, when its output is complete. The raw bytes are kept
  // beside the converted text for tests that look at the line breaks themselves.
  result.outBytes = ReadFile(outPath).value_or("");
  result.errBytes = ReadFile(errPath).value_or("");
  result.out = WithLf(result.outBytes);
  result.err = WithLf(result.errBytes);
  return result;
}

}  // namespace e2e
