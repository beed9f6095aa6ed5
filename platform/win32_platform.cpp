// The Platform over the real Win32 API. Texts cross it as ANSI bytes; the
// wide-character functions are used only where the ANSI ones cut long paths.
// The program imports only KERNEL32 and the C runtime: USER32, whose loading
// is most of a bare start-up, is loaded when a box, the mouse pointer or the
// clipboard is first needed, so a link that shows nothing never loads it.
#include "platform/win32_platform.h"

#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include "platform/profile_text.h"
#include "platform/text.h"
#include "platform/win32_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#undef MessageBox  // the Platform method of that name is not the Win32 macro

namespace quillmere {

std::string ExpandEnvironmentText(const std::string& text) {
  std::string out(1024, '\0');
  for (;;) {
    DWORD n = ExpandEnvironmentStringsA(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0) return text;
    if (n <= out.size()) {
      out.resize(strlen(out.c_str()));  // n may count more than the text
      return out;
    }
    out.assign(n, '\0');
  }
}

namespace {

HANDLE AsHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle AsValue(HANDLE h) { return reinterpret_cast<Handle>(h); }

// The lead-byte ranges of the ANSI code page: pairs of first and last byte,
// ended by a pair of zeros. A single-byte code page has none.
CodePage ReadAnsiCodePage() {
  CodePage cp;
  CPINFO info{};
  if (!GetCPInfo(CP_ACP, &info)) return cp;
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    cp.AddLeadBytes(info.LeadByte[i], info.LeadByte[i + 1]);
  }
  return cp;
}

// The USER32 functions the platform calls, found on first use; all null when
// USER32 cannot be loaded.
struct User32 {
  decltype(&MessageBoxA) messageBox = nullptr;
  decltype(&LoadCursorA) loadCursor = nullptr;
  decltype(&SetCursor) setCursor = nullptr;
  decltype(&OpenClipboard) openClipboard = nullptr;
  decltype(&EmptyClipboard) emptyClipboard = nullptr;
  decltype(&SetClipboardData) setClipboardData = nullptr;
  decltype(&CloseClipboard) closeClipboard = nullptr;
  decltype(&GetProcessWindowStation) processWindowStation = nullptr;
  decltype(&GetUserObjectInformationW) userObjectInformation = nullptr;

  bool Loaded() const {
    return messageBox && loadCursor && setCursor && openClipboard && emptyClipboard &&
           setClipboardData && closeClipboard && processWindowStation && userObjectInformation;
  }
};

template <typename Function>
void Find(HMODULE module, const char* name, Function& function) {
  // Through the generic function type, which any function pointer converts to.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const User32& LoadUser32() {
  static const User32 user32 = [] {
    User32 f;
    HMODULE module = LoadLibraryW(L"user32.dll");  // a known DLL: always the system's own
    if (module == nullptr) return f;
    Find(module, "MessageBoxA", f.messageBox);
    Find(module, "LoadCursorA", f.loadCursor);
    Find(module, "SetCursor", f.setCursor);
    Find(module, "OpenClipboard", f.openClipboard);
    Find(module, "EmptyClipboard", f.emptyClipboard);
    Find(module, "SetClipboardData", f.setClipboardData);
    Find(module, "CloseClipboard", f.closeClipboard);
    Find(module, "GetProcessWindowStation", f.processWindowStation);
    Find(module, "GetUserObjectInformationW", f.userObjectInformation);
    return f.Loaded() ? f : User32{};
  }();
  return user32;
}

uint64_t Ticks(const FILETIME& time) {
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// The file's size and last write time, as its handle tells them. Only these
// two: the call that answers everything at once also asks about the volume,
// which costs a thousand times as much under Wine.
struct FileState {
  uint64_t size = 0;
  uint64_t writeTime = 0;
  bool operator==(const FileState&) const = default;
};

bool StateOf(HANDLE h, FileState& state) {
  LARGE_INTEGER size{};
  FILETIME written{};
  if (!GetFileSizeEx(h, &size) || !GetFileTime(h, nullptr, nullptr, &written)) return false;
  state = {static_cast<uint64_t>(size.QuadPart), Ticks(written)};
  return true;
}

// CreateProcessW, once more when Wine fails it with an internal error: it
// does, now and then, while many programs start at the same moment, and the
// start then succeeds a moment later. Twice at most.
BOOL StartRetrying(const wchar_t* application, wchar_t* commandLine, DWORD flags,
                   STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(application, commandLine, nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                       startup, process))
      return TRUE;
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) return FALSE;
    Sleep(50);
  }
}

// Opens `path` for reading. Asked to tell a writer, first with write sharing
// denied, which fails with a sharing violation exactly when another handle
// has the file open for writing, and otherwise keeps writers out until the
// read is done; then, a writer holding it, or not asked, shared with every
// writer, as any reader opens it.
HANDLE OpenForReading(const std::string& path, bool askWriter, bool& writerHeld) {
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
  if (askWriter) {
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, kFlags, nullptr);
    writerHeld = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (!writerHeld) return h;
  }
  return CreateFileW(Widen(path).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     kFlags, nullptr);
}

// Reads to the end through the one handle, with the file's size and write
// time taken before and after, so that a writer at work shows.
FileContent ReadFileWhole(const std::string& path, bool askWriter) {
  FileContent content;
  HANDLE h = OpenForReading(path, askWriter, content.writerHeld);
  if (h == INVALID_HANDLE_VALUE) {
    content.result = {false, GetLastError()};
    return content;
  }
  FileState before, after;
  bool ok = StateOf(h, before);
  // Read in one piece into a buffer of the file's size (an image of 50 MB
  // costs a twelfth of reading it in 64 KB pieces into a growing string),
  // then on in pieces while a writer makes it grow.
  size_t size = 0;
  // Room for the last read, which finds the end, too: growing the buffer
  // then would copy the whole file once more.
  if (ok && before.size < 0x40000000)
    content.bytes.reserve(static_cast<size_t>(before.size) + 65536);
  while (ok) {
    const uint64_t left = before.size > size ? before.size - size : 0;
    content.bytes.resize(size + static_cast<size_t>(std::clamp<uint64_t>(left, 65536, 0x40000000)));
    DWORD got = 0;
    ok = ReadFile(h, content.bytes.data() + size, static_cast<DWORD>(content.bytes.size() - size),
                  &got, nullptr) != 0;
    size += got;
    if (!ok || got == 0) break;
  }
  content.bytes.resize(size);
  if (ok) ok = StateOf(h, after);
  content.result = {ok, ok ? 0 : GetLastError()};
  ::CloseHandle(h);
  content.changed = before != after || content.bytes.size() != before.size;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const int64_t since = static_cast<int64_t>(Ticks(now) - after.writeTime);
  content.sinceWriteMs = since > 0 ? since / 10000 : 0;  // 100-ns ticks
  return content;
}

// The last `maxBytes` of the file from `from` on, through a handle of its
// own: the position of the handles the linker shares stays where it is.
FileTail ReadTailOf(const std::string& path, uint64_t from, size_t maxBytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  FileTail tail;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) > from) {
    const uint64_t end = static_cast<uint64_t>(size.QuadPart);
    const uint64_t start = end - from > maxBytes ? end - maxBytes : from;
    tail.cut = start > from;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(start);
    tail.bytes.resize(static_cast<size_t>(end - start));
    DWORD got = 0;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
        !ReadFile(h, tail.bytes.data(), static_cast<DWORD>(tail.bytes.size()), &got, nullptr))
      got = 0;
    tail.bytes.resize(got);
  }
  ::CloseHandle(h);
  return tail;
}

// A file read by offset through one handle, shared with every writer. Its
// first bytes are read as it is opened, in one call: a small file is then
// read whole, and its size known, without asking the system for more.
class Win32FileReader : public FileReader {
 public:
  static constexpr DWORD kHead = 65536;

  Win32FileReader(HANDLE h, uint64_t size, std::string head)
      : h_(h), size_(size), head_(std::move(head)) {}
  ~Win32FileReader() override { ::CloseHandle(h_); }
  Win32FileReader(const Win32FileReader&) = delete;
  Win32FileReader& operator=(const Win32FileReader&) = delete;

  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, size_t size, std::string& out) override {
    if (offset > size_ || size_ - offset < size || size > MAXDWORD) return false;
    if (offset + size <= head_.size()) {
      out.assign(head_, static_cast<size_t>(offset), size);
      return true;
    }
    out.resize(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (size != 0 && !ReadFile(h_, out.data(), static_cast<DWORD>(size), &got, &at)) got = 0;
    out.resize(got);
    return got == size;
  }

 private:
  HANDLE h_;
  uint64_t size_;
  std::string head_;
};

Result<std::unique_ptr<FileReader>> OpenReader(const std::string& path) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  std::string head(Win32FileReader::kHead, '\0');
  DWORD got = 0;
  LARGE_INTEGER size{};
  // A read that stops short of the head has reached the end: that is the size.
  const bool read = ReadFile(h, head.data(), Win32FileReader::kHead, &got, nullptr) != 0;
  if (!read || (got == Win32FileReader::kHead && !GetFileSizeEx(h, &size))) {
    const DWORD error = GetLastError();
    ::CloseHandle(h);
    return Failed(error);
  }
  head.resize(got);
  const uint64_t bytes = got < Win32FileReader::kHead ? got : static_cast<uint64_t>(size.QuadPart);
  return Succeeded(
      std::unique_ptr<FileReader>(std::make_unique<Win32FileReader>(h, bytes, std::move(head))));
}

// A new file in the temporary folder under a name no other link uses: the
// process id and a count, created only if the name is free. Its path must
// survive the ANSI code page, through which the profile reader opens it.
std::optional<std::string> WritePrivateCopy(const std::string& bytes) {
  static unsigned count = 0;
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path =
        std::wstring(folder, length) + L"Quillmere-" + std::to_wstring(GetCurrentProcessId()) +
        L"-" + std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++count) + L".inf";
    const std::string ansi = Narrow(path);
    if (Widen(ansi) != path) return std::nullopt;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return std::nullopt;
    }
    DWORD written = 0;
    const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()),
                                                &written, nullptr) &&
                                      written == bytes.size());
    ::CloseHandle(h);
    if (ok) return ansi;
    DeleteFileW(path.c_str());
    return std::nullopt;
  }
  return std::nullopt;
}

CallResult Outcome(BOOL ok) { return {ok != FALSE, ok ? 0u : GetLastError()}; }

// Up to `limit` bytes from the start of the file, opened as the version
// reader opens a program (sharing reading, not writing); nullopt with `error`
// set when it cannot be opened or read.
std::optional<std::string> ReadStart(const std::string& path, DWORD limit, uint32_t& error) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return std::nullopt;
  }
  std::string start(limit, '\0');
  DWORD got = 0;
  const bool ok = ::ReadFile(file, start.data(), limit, &got, nullptr);
  if (!ok) error = GetLastError();
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  start.resize(got);
  return start;
}

// The programs that the system starts, inside the crashed process's job, to
// hold a crashed process for a debugger or a report: Wine's debugger (which
// its error mode does not keep away, nor the job's limit), and those of
// Windows where the job's limit does not reach them. Ended as they start,
// they let the crashed process end with the exception's code.
constexpr const wchar_t* kCrashHolders[] = {L"winedbg.exe", L"drwtsn32.exe", L"dwwin.exe",
                                            L"werfault.exe", L"vsjitdebugger.exe"};

// A process that joined a job, whose program is not known yet: a process
// has none until it has started, which takes seconds on a busy machine.
struct Newcomer {
  DWORD id;
  HANDLE process;  // null until it could be opened
  DWORD since;     // GetTickCount when it joined
};
// How often the wait looks at the newcomers while they are new, then at
// all: the end of a process is told by its job as it happens. One that
// cannot be opened for this long is given up.
constexpr DWORD kNewcomerMs = 2000;
constexpr DWORD kNewcomerSliceMs = 5;
constexpr DWORD kWatchSliceMs = 250;

std::wstring FileNameOf(std::wstring path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The job a link's first process runs in is named after the Quillmere that
// made it, so that a Quillmere started inside it knows it is; so are the jobs
// that hold what the link leaves running, after the process each holds.
std::wstring LinkJobName(DWORD processId) {
  return L"Local\\Quillmere link " + std::to_wstring(processId);
}

class Win32Platform : public EveryRole, public Platform {
 public:
  Win32Platform() : Platform(static_cast<EveryRole&>(*this)), codePage_(ReadAnsiCodePage()) {}
  ~Win32Platform() override { HandOnTheLinkJob(); }
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  std::string RawCommandLine() override { return GetCommandLineA(); }

  // The ANSI line is the system's conversion of the wide one, with look-alikes
  // for what the code page cannot hold: exact only when it converts back.
  bool CommandLineTailIsExact() override {
    const std::wstring tail = ReceivedTail();
    return Widen(Narrow(tail)) == tail;
  }

  uint32_t TickCount() override { return GetTickCount(); }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }

  // The wide functions, so that folders deeper than MAX_PATH still work.
  std::string ExecutablePath() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n < buffer.size()) return Narrow(buffer.substr(0, n));
      buffer.resize(buffer.size() * 2);
    }
  }

  std::optional<std::string> CurrentDirectory() override {
    DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring dir(needed, L'\0');
    DWORD n = GetCurrentDirectoryW(needed, dir.data());
    if (n == 0 || n >= needed) return std::nullopt;
    return Narrow(dir.substr(0, n));
  }

  bool OrdinaryFileExists(const std::string& path) override {
    // No wildcard expansion: the path names one file or none.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return !(attributes &
             (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY));
  }

  bool IsDirectory(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool Exists(const std::string& path) override {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string ProfileString(const std::string& section, const std::string& key,
                            const std::string& file) override {
    char buffer[kProfileBuffer];
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), nullptr, buffer, sizeof buffer,
                                       file.c_str());
    return std::string(buffer, n);
  }

  std::string ProfileKeyNames(const std::string& section, const std::string& file,
                              uint32_t capacity) override {
    std::string buffer(capacity, '\0');
    DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, nullptr, buffer.data(), capacity,
                                       file.c_str());
    buffer.resize(n);
    return buffer;
  }

  FileContent ReadWholeFile(const std::string& path) override { return ReadFileWhole(path, false); }
  FileContent ReadWholeFileAskingWriters(const std::string& path) override {
    return ReadFileWhole(path, true);
  }

  std::optional<std::string> CreatePrivateCopy(const std::string& bytes) override {
    return WritePrivateCopy(bytes);
  }

  CallResult RemoveFile(const std::string& path) override {
    return Outcome(DeleteFileW(Widen(path).c_str()));
  }

  Result<std::string> FullPathName(const std::string& path) override {
    return FullPathIn(CP_ACP, path);
  }
  Result<std::string> FullPathNameUtf8(const std::string& path) override {
    return FullPathIn(CP_UTF8, path);
  }

  std::string CommandLineTailUtf8() override { return Narrow(ReceivedTail(), CP_UTF8); }

  std::optional<std::string> AnsiPathOf(const std::string& utf8Path) override {
    const std::wstring wide = Widen(utf8Path, CP_UTF8);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (Widen(Narrow(wide)) == wide) return Narrow(wide);
    std::wstring shortPath(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetShortPathNameW(wide.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
      if (n == 0) return std::nullopt;
      if (n < shortPath.size()) {
        shortPath.resize(n);
        break;
      }
      shortPath.resize(n);
    }
    // A volume that keeps no short names gives the long one back.
    if (Widen(Narrow(shortPath)) != shortPath) return std::nullopt;
    return Narrow(shortPath);
  }

  void SetEnvironmentUtf8(const std::string& name, const std::string& value) override {
    SetEnvironmentVariableW(Widen(name, CP_UTF8).c_str(), Widen(value, CP_UTF8).c_str());
  }

  static Result<std::string> FullPathIn(UINT codePage, const std::string& path) {
    std::wstring wide = Widen(path, codePage);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      DWORD n =
          GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (n == 0) return Failed(GetLastError());
      if (n < full.size()) {
        full.resize(n);
        return Succeeded(Narrow(full, codePage));
      }
      full.resize(n);  // n is the size needed, terminating NUL included
    }
  }

  std::string LongPathName(const std::string& path) override {
    const std::wstring wide = Widen(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetLongPathNameW(wide.c_str(), full.data(), static_cast<DWORD>(full.size()));
      if (n == 0) return path;
      if (n < full.size()) {
        full.resize(n);
        return Narrow(full);
      }
      full.resize(n);  // n is the size needed, terminating NUL included
    }
  }

  CodePage AnsiCodePage() override { return codePage_; }

  std::string ExpandEnvironment(const std::string& text) override {
    return ExpandEnvironmentText(text);
  }

  std::string SystemMessage(uint32_t code) override {
    char buffer[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buffer, sizeof buffer, nullptr);
    return std::string(buffer, n);
  }

  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
    const User32& user32 = LoadUser32();
    if (!user32.Loaded()) return 0;  // as MessageBoxA answers when it cannot show the box
    HCURSOR saved = user32.setCursor(user32.loadCursor(nullptr, IDC_ARROW));
    int answer = user32.messageBox(nullptr, text.c_str(), caption.c_str(), style);
    user32.setCursor(saved);
    return answer;
  }

  bool SetClipboardText(const std::string& text) override {
    const User32& user32 = LoadUser32();
    if (!user32.Loaded() || !user32.openClipboard(nullptr)) return false;
    bool done = false;
    if (user32.emptyClipboard()) {
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
      if (void* p = memory ? GlobalLock(memory) : nullptr) {
        memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        done = user32.setClipboardData(CF_TEXT, memory) != nullptr;
      }
      if (memory && !done) GlobalFree(memory);
    }
    user32.closeClipboard();
    return done;
  }

  Result<Handle> CreateLogFile(const std::string& path) override {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileA(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inheritable, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
    return Succeeded(AsValue(h));
  }

  uint64_t SeekToEnd(Handle file) override {
    LONG high = 0;
    const DWORD low = SetFilePointer(AsHandle(file), 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
    return (uint64_t{static_cast<DWORD>(high)} << 32) | low;
  }

  FileTail ReadFileTail(const std::string& path, uint64_t from, size_t maxBytes) override {
    return ReadTailOf(path, from, maxBytes);
  }

  std::string ReadFileStart(const std::string& path, size_t maxBytes) override {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string start(maxBytes, '\0');
    DWORD got = 0;
    if (!ReadFile(h, start.data(), static_cast<DWORD>(start.size()), &got, nullptr)) got = 0;
    ::CloseHandle(h);
    start.resize(got);
    return start;
  }

  Result<std::unique_ptr<FileReader>> OpenForReading(const std::string& path) override {
    return OpenReader(path);
  }

  Result<Handle> DuplicateInheritable(Handle handle) override {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), AsHandle(handle), GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
      return Failed(GetLastError());
    return Succeeded(AsValue(copy));
  }

  CallResult SetStdOutput(Handle handle) override {
    if (SetStdHandle(STD_OUTPUT_HANDLE, AsHandle(handle))) return {true, 0};
    return {false, GetLastError()};
  }

  CallResult SetStdError(Handle handle) override {
    if (SetStdHandle(STD_ERROR_HANDLE, AsHandle(handle))) return {true, 0};
    return {false, GetLastError()};
  }

  Handle StdInput() override { return AsValue(GetStdHandle(STD_INPUT_HANDLE)); }

  // A program of the GUI subsystem started from a console by name alone gets
  // no standard handles, only the caller's console to attach to. Attached to
  // it, this program shares it with the linker, which then writes to it as it
  // does run alone, rather than to a console of its own.
  std::optional<StdHandles> CallersStdHandles() override {
    // Taken before attaching, which may set the ones that are missing.
    const StdHandles given{Passable(STD_INPUT_HANDLE), Passable(STD_OUTPUT_HANDLE),
                           Passable(STD_ERROR_HANDLE)};
    const bool onConsole = AttachedToCallersConsole();
    if (given.output != 0 || given.error != 0) return given;
    if (!onConsole) return std::nullopt;
    const Handle input = given.input != 0 ? given.input : OpenConsole(L"CONIN$");
    const Handle output = OpenConsole(L"CONOUT$");
    if (output == 0) return std::nullopt;
    return StdHandles{input, output, output};
  }

  // The wide function, converting from the ANSI code page, or the caller's
  // own wide tail. The system starts programs from paths shorter than
  // MAX_PATH only; a longer one is refused here, since under Wine the call
  // itself crashes on one beyond about 1024.
  Result<Process> StartProcess(const ProcessStart& start) override {
    const std::wstring application = Widen(start.application);
    if (application.size() >= MAX_PATH) return Failed(ERROR_FILENAME_EXCED_RANGE);
    std::wstring title = Widen(start.consoleTitle);
    // CreateProcessW may write into the line.
    std::wstring commandLine = start.receivedTail ? L'"' + application + L"\" " + ReceivedTail()
                                                  : Widen(start.commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.lpTitle = title.data();
    si.dwFlags = STARTF_USESHOWWINDOW | (start.stdHandles ? STARTF_USESTDHANDLES : 0);
    si.wShowWindow = SW_SHOWMINNOACTIVE;
    if (start.stdHandles) {
      si.hStdInput = AsHandle(start.stdHandles->input);
      si.hStdOutput = AsHandle(start.stdHandles->output);
      si.hStdError = AsHandle(start.stdHandles->error);
    }
    HANDLE job = NewJob();
    const DWORD flags = job ? CREATE_SUSPENDED : 0;  // it joins the job before it runs
    // Inherited: a crash of the process ends it rather than showing the
    // system's box, where no job can say so.
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    PROCESS_INFORMATION pi{};
    if (!StartRetrying(application.c_str(), commandLine.data(), flags, &si, &pi)) {
      const DWORD error = GetLastError();
      if (job) ::CloseHandle(job);
      return Failed(error);
    }
    if (job) job = Join(job, pi.hProcess);
    started_.push_back(pi.dwProcessId);
    if (flags & CREATE_SUSPENDED) ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    return Succeeded(Process{AsValue(pi.hProcess), pi.dwProcessId});
  }

  void LeaveRunning(Handle process) override {
    HANDLE job = JobOf(process);
    if (job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  void EndProcessTree(Handle process) override {
    if (HANDLE job = JobOf(process)) {
      TerminateJobObject(job, ERROR_TIMEOUT);
    } else {
      TerminateProcess(AsHandle(process), ERROR_TIMEOUT);
    }
  }

  std::optional<std::string> FindProgram(const std::string& name) override {
    const std::wstring wide = Widen(name);
    const bool bare = wide.find_first_of(L"\\/:") == std::wstring::npos;
    const std::wstring folders = bare ? ProgramFolders() : std::wstring();
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = SearchPathW(bare ? folders.c_str() : nullptr, wide.c_str(), L".exe",
                                  static_cast<DWORD>(found.size()), found.data(), nullptr);
      if (n == 0) return std::nullopt;
      if (n < found.size()) {
        found.resize(n);
        break;
      }
      found.resize(n);
    }
    const DWORD attributes = GetFileAttributesW(found.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::nullopt;
    return Narrow(found);
  }

  // Where a program named without a folder is looked for: this program's
  // folder, the system's folder, the Windows folder and the PATH, in that
  // order, as one search path.
  static std::wstring ProgramFolders() {
    std::wstring own(32768, L'\0');
    own.resize(GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
    own.resize(own.find_last_of(L'\\') == std::wstring::npos ? 0 : own.find_last_of(L'\\'));
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring path(32768, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    return own + L";" + system + L";" + windows + L";" + path;
  }

  // Between looks at the process, the jobs' news: a program that holds a
  // crashed process (kCrashHolders) is ended as soon as it shows.
  ProcessWait WaitForProcess(Handle process, int32_t timeoutMs) override {
    const DWORD limit = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD waited = GetTickCount() - start;
      const DWORD left = waited < limit ? limit - waited : 0;
      switch (WaitForSingleObject(AsHandle(process), port_ ? 0 : left)) {
        case WAIT_OBJECT_0: {
          DWORD code = 0;
          if (!GetExitCodeProcess(AsHandle(process), &code))
            return {ProcessWait::Outcome::kFailed, 0, GetLastError()};
          return {ProcessWait::Outcome::kExited, code, 0};
        }
        case WAIT_TIMEOUT:
          if (left == 0) return {ProcessWait::Outcome::kTimedOut, 0, 0};
          WatchJobs(std::min(left, NewcomersAreNew() ? kNewcomerSliceMs : kWatchSliceMs));
          break;
        default:
          return {ProcessWait::Outcome::kFailed, 0, GetLastError()};
      }
    }
  }

  bool InsideAnotherLink() override {
    BOOL inJob = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) || !inJob) return false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    bool inside = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !inside;
         more = Process32NextW(snapshot, &entry)) {
      HANDLE job =
          OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, LinkJobName(entry.th32ProcessID).c_str());
      if (job == nullptr) continue;
      BOOL member = FALSE;
      inside = IsProcessInJob(GetCurrentProcess(), job, &member) && member;
      ::CloseHandle(job);
    }
    ::CloseHandle(snapshot);
    return inside;
  }

  void CloseHandle(Handle handle) override { ::CloseHandle(AsHandle(handle)); }

  // Reads the last byte at its offset, then puts the position back at the
  // end, where the next write goes.
  bool EndsMidLine(Handle file) override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(AsHandle(file), &size) || size.QuadPart == 0) return false;
    OVERLAPPED at{};
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(last);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char byte = '\n';
    DWORD read = 0;
    const BOOL ok = ReadFile(AsHandle(file), &byte, 1, &read, &at);
    SeekToEnd(file);
    return ok && read == 1 && byte != '\n';
  }

  // A program is loaded as data once, as before every link; anything else is
  // opened to tell whether it can be read.
  VersionInfo FileVersion(const std::string& path) override {
    VersionInfo info;
    if (ReadProgramVersion(path, info)) return info;
    const std::optional<std::string> start = ReadStart(path, 4096, info.error);
    if (!start) {
      const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
      info.exists =
          attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
      return info;
    }
    info.exists = info.readable = true;
    info.bits = ProgramBits(*start);
    return info;
  }

  void SetEnvironment(const std::string& name, const std::string& value) override {
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  }

  // When the question cannot be answered, the desktop counts as seen.
  bool InteractiveDesktop() override {
    const User32& user32 = LoadUser32();
    if (!user32.Loaded()) return true;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    HWINSTA station = user32.processWindowStation();
    if (station == nullptr ||
        !user32.userObjectInformation(station, UOI_FLAGS, &flags, sizeof flags, &needed))
      return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
  }

  Handle StdError() override {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h == INVALID_HANDLE_VALUE ? 0 : AsValue(h);
  }

  CallResult WriteText(Handle file, const std::string& text) override {
    size_t done = 0;
    while (done < text.size()) {
      DWORD written = 0;
      if (!WriteFile(AsHandle(file), text.data() + done, static_cast<DWORD>(text.size() - done),
                     &written, nullptr))
        return {false, GetLastError()};
      if (written == 0) return {false, 0};
      done += written;
    }
    return {true, 0};
  }

  WallTime Now() override {
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    SYSTEMTIME utcTime{}, local{};
    FILETIME localFile{};
    WallTime now;
    now.utcMs = FileTimeValue(utc) / 10000;
    if (!FileTimeToSystemTime(&utc, &utcTime) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local) ||
        !SystemTimeToFileTime(&local, &localFile)) {
      FileTimeToSystemTime(&utc, &local);  // the time zone unknown: UTC
      localFile = utc;
    }
    now.year = local.wYear;
    now.month = local.wMonth;
    now.day = local.wDay;
    now.hour = local.wHour;
    now.minute = local.wMinute;
    now.second = local.wSecond;
    now.millisecond = local.wMilliseconds;
    const auto ahead = static_cast<int64_t>(FileTimeValue(localFile) / 10000 - now.utcMs);
    now.offsetMinutes = static_cast<int>(ahead / 60000);
    return now;
  }

  uint32_t ProcessId() override { return GetCurrentProcessId(); }

  CallResult CreateFolder(const std::string& path) override {
    const std::wstring wide = Widen(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return {true, 0};
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return {folder, folder ? 0 : error};
  }

  CallResult WriteNewFile(const std::string& path, const std::string& content) override {
    const std::wstring wide = Widen(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {false, GetLastError()};
    const CallResult written = WriteText(AsValue(h), content);
    ::CloseHandle(h);
    if (!written.ok) DeleteFileW(wide.c_str());
    return written;
  }

  CallResult CopyNew(const std::string& from, const std::string& to) override {
    return Outcome(CopyFileW(Widen(from).c_str(), Widen(to).c_str(), TRUE));
  }

  // No MOVEFILE_REPLACE_EXISTING and no MOVEFILE_COPY_ALLOWED: within one
  // folder this is a rename that never overwrites and never copies.
  CallResult RenameFile(const std::string& from, const std::string& to) override {
    return Outcome(MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), 0));
  }

  // A read-only file is not replaced, as Windows refuses to (Wine would).
  // Without MOVEFILE_COPY_ALLOWED this is a rename within the folder, for
  // which MOVEFILE_WRITE_THROUGH asks nothing on Windows; Wine flushes the
  // whole file for it (30 ms for 50 MB), so it is not asked.
  CallResult MoveFileOver(const std::string& from, const std::string& to) override {
    const DWORD attributes = GetFileAttributesW(Widen(to).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      return {false, ERROR_ACCESS_DENIED};
    return Outcome(MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING));
  }

  CallResult ProbeWritable(const std::string& folder) override {
    const std::string probe = folder + (codePage_.EndsWith(folder, '\\') ? "" : "\\") +
                              "Quillmere.write-test." + std::to_string(GetCurrentProcessId());
    HANDLE file = CreateFileW(Widen(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {false, GetLastError()};
    ::CloseHandle(file);
    return {true, 0};
  }

  std::vector<FolderFile> FilesIn(const std::string& folder) override {
    std::vector<FolderFile> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(Widen(folder + "*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.push_back(
            {Narrow(found.cFileName), (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  std::string AnsiToUtf8(const std::string& text) override {
    return Encode(CP_UTF8, Decode(CP_ACP, text));
  }

  std::string Utf8ToAnsi(const std::string& text) override {
    return Encode(CP_ACP, Decode(CP_UTF8, text));
  }

 private:
  // A job that ends what it holds when its last handle closes: when this
  // program ends, however it is ended; a process in it that crashes ends at
  // once. Its news come to the port. Null when the system makes none. The
  // first, the linker's, bears this program's name (LinkJobName), unless
  // another holds that name.
  HANDLE NewJob() {
    HANDLE job = nullptr;
    if (jobs_.empty()) {
      job = CreateJobObjectW(nullptr, LinkJobName(GetCurrentProcessId()).c_str());
      if (job != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(job);
        job = nullptr;
      }
    }
    if (job == nullptr) job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(job);
      return nullptr;
    }
    if (port_ == nullptr) port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT news{job, port_};
    if (port_ != nullptr &&
        !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &news,
                                 sizeof news)) {
      ::CloseHandle(port_);  // the wait then looks at the process alone
      port_ = nullptr;
    }
    return job;
  }

  // The name of a job lasts while a handle of it is open, and the linker's
  // bears this program's process id. What the link left running (a program a
  // command started on its own) is still inside the link after this program
  // has ended: each process of it gets a job of its own, nested in the link's
  // and named after itself, with a handle of it that can only ask about it,
  // so that a Quillmere it starts later still knows where it runs. Not while
  // the link's job still ends what it holds when this program ends.
  void HandOnTheLinkJob() {
    if (jobs_.empty()) return;
    HANDLE job = jobs_.front().second;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                   nullptr) ||
        (limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE) ||
        !QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr) ||
        accounting.ActiveProcesses == 0)
      return;
    // The system's list of a job's processes is not kept under Wine: every
    // process is asked whether it is in the job.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
      HANDLE process = OpenProcess(
          PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA | PROCESS_TERMINATE,
          FALSE, entry.th32ProcessID);
      if (process == nullptr) continue;
      BOOL member = FALSE;
      if (IsProcessInJob(process, job, &member) && member) HandOn(process, entry.th32ProcessID);
      ::CloseHandle(process);
    }
    ::CloseHandle(snapshot);
  }

  // A job named after the process `id`, which the process joins and holds.
  static void HandOn(HANDLE process, DWORD id) {
    HANDLE named = CreateJobObjectW(nullptr, LinkJobName(id).c_str());
    if (named == nullptr) return;
    // One another link named for it already holds it.
    if (GetLastError() != ERROR_ALREADY_EXISTS && AssignProcessToJobObject(named, process)) {
      HANDLE held = nullptr;
      DuplicateHandle(GetCurrentProcess(), named, process, &held, JOB_OBJECT_QUERY, FALSE, 0);
    }
    ::CloseHandle(named);
  }

  // Waits up to `ms` for news of the jobs, and ends the processes that have
  // come to hold a crashed one.
  void WatchJobs(DWORD ms) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* data = nullptr;
    if (GetQueuedCompletionStatus(port_, &message, &key, &data, ms) &&
        message == JOB_OBJECT_MSG_NEW_PROCESS) {
      const auto id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
      if (std::find(started_.begin(), started_.end(), id) == started_.end())
        newcomers_.push_back({id, nullptr, GetTickCount()});
    }
    std::erase_if(newcomers_, [](Newcomer& newcomer) {
      if (newcomer.process == nullptr) {
        newcomer.process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                        newcomer.id);
        if (newcomer.process == nullptr) return GetTickCount() - newcomer.since > kNewcomerMs;
      }
      wchar_t path[MAX_PATH * 2];
      DWORD size = MAX_PATH * 2;
      const bool known = QueryFullProcessImageNameW(newcomer.process, 0, path, &size);
      if (known) {
        const std::wstring name = FileNameOf(std::wstring(path, size));
        for (const wchar_t* holder : kCrashHolders) {
          if (_wcsicmp(name.c_str(), holder) == 0) TerminateProcess(newcomer.process, 1);
        }
      }
      const bool done = known || WaitForSingleObject(newcomer.process, 0) == WAIT_OBJECT_0;
      if (done) ::CloseHandle(newcomer.process);
      return done;
    });
  }

  bool NewcomersAreNew() const {
    return std::any_of(newcomers_.begin(), newcomers_.end(), [](const Newcomer& newcomer) {
      return GetTickCount() - newcomer.since <= kNewcomerMs;
    });
  }

  // The standard handle `which` when it is one that can be passed on (a
  // handle of a pipe, a file or a console), made inheritable; else 0.
  static Handle Passable(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return 0;
    SetLastError(NO_ERROR);
    if (GetFileType(h) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return 0;
    // A console handle of older systems cannot be marked; it is passed on
    // through the console itself.
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return AsValue(h);
  }

  // True when this program is attached to the console of its caller, now or
  // from its start.
  static bool AttachedToCallersConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) return true;
    return GetLastError() == ERROR_ACCESS_DENIED;  // attached to a console already
  }

  // An inheritable handle of the console's input or output; 0 on failure. It
  // stays open until the program ends, as its standard handles do.
  static Handle OpenConsole(const wchar_t* name) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? 0 : AsValue(h);
  }

  // The process joins `job`, and first the job of the link's first process,
  // in which `job` then nests; the job, or null where the process cannot join
  // it (a system that does not nest jobs, with this program already in one):
  // the process then runs as it always did. Each job is kept open until this
  // program ends, which ends what it holds.
  HANDLE Join(HANDLE job, HANDLE process) {
    if (!jobs_.empty()) AssignProcessToJobObject(jobs_.front().second, process);
    if (!AssignProcessToJobObject(job, process)) {
      ::CloseHandle(job);
      return nullptr;
    }
    jobs_.emplace_back(process, job);
    return job;
  }

  // The newest first: the value of a closed process handle may come again.
  HANDLE JobOf(Handle process) const {
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
      if (it->first == AsHandle(process)) return it->second;
    }
    return nullptr;
  }

  // This program's command-line tail as the caller wrote it.
  static std::wstring ReceivedTail() {
    const std::wstring_view line = GetCommandLineW();
    return std::wstring(line.substr(TailStart(line)));
  }

  static uint64_t FileTimeValue(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  }

  static std::wstring Decode(UINT codePage, const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
    return wide;
  }

  static std::string Encode(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
    return text;
  }

  const CodePage codePage_;
  std::vector<std::pair<HANDLE, HANDLE>> jobs_;  // each started process and its job, in order
  HANDLE port_ = nullptr;                        // where the jobs' news come
  std::vector<DWORD> started_;                   // the processes this program started
  std::vector<Newcomer> newcomers_;              // processes of the jobs not yet known
};

const char* crashReport = nullptr;

// Runs on what is left of the stack after an overflow: no allocation, no
// formatting library.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* crash) {
  const DWORD code = crash->ExceptionRecord->ExceptionCode;
  if (crashReport != nullptr) {
    char text[256];
    size_t length = 0;
    for (const char* c = crashReport; *c != '\0' && length < sizeof text - 16; ++c)
      text[length++] = *c;
    text[length++] = '0';
    text[length++] = 'x';
    for (int shift = 28; shift >= 0; shift -= 4)
      text[length++] = "0123456789ABCDEF"[(code >> shift) & 0xF];
    text[length++] = ')';
    text[length++] = '.';
    text[length++] = '\r';
    text[length++] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
  }
  TerminateProcess(GetCurrentProcess(), code != 0 ? code : ERROR_INTERNAL_ERROR);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A stack overflow never reaches the filter of unhandled exceptions in a
// 64-bit program under Wine, which then ends it with 0; nothing handles one,
// so it ends the process as soon as it is raised.
LONG WINAPI EndOnStackOverflow(EXCEPTION_POINTERS* crash) {
  if (crash->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
    return EXCEPTION_CONTINUE_SEARCH;
  return EndOnCrash(crash);
}

}  // namespace

std::unique_ptr<Platform> MakeWin32Platform() { return std::make_unique<Win32Platform>(); }

void EndWithTheCodeOnACrash(const char* report) {
  crashReport = report;
  AddVectoredExceptionHandler(1, EndOnStackOverflow);
  SetUnhandledExceptionFilter(EndOnCrash);
}

}  // namespace quillmere
