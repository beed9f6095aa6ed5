// The thin layer over the operating system and the user interface, one
// interface per role. The Win32 implementation lives in win32_platform.cpp;
// tests use FakePlatform. Texts are bytes in the ANSI code page, as the "A"
// functions of Win32 take them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/product.h"

namespace quillmere {

using Handle = std::uintptr_t;

// What a call of the system that can fail gives back: `ok`, else `error`,
// the Win32 last-error code captured right after the call (it may be 0 even
// on failure).
struct CallResult {
  bool ok = false;
  uint32_t error = 0;
};

// The same for a call that gives a value: `value` when `ok`.
template <typename T>
struct Result : CallResult {
  T value{};
};

template <typename T>
Result<T> Succeeded(T value) {
  return {{true, 0}, std::move(value)};
}

// A failure with its code, as a CallResult or a Result of any value.
struct Failed {
  explicit Failed(uint32_t code) : error(code) {}
  operator CallResult() const { return {false, error}; }
  template <typename T>
  operator Result<T>() const {
    return {{false, error}, T{}};
  }
  uint32_t error;
};

// The standard input, output and error a program is started with; 0 for
// one it does not get.
struct StdHandles {
  Handle input = 0;
  Handle output = 0;
  Handle error = 0;
  bool operator==(const StdHandles&) const = default;
};

// Everything the runner hands to the operating system to start the linker.
struct ProcessStart {
  std::string application;   // path of the executable
  std::string commandLine;   // complete command line, program name included
  std::string consoleTitle;  // title of the linker's new console
  // None: the linker writes to a console of its own.
  std::optional<StdHandles> stdHandles;
  // Set when the linker gets the line exactly as this program received it:
  // the system then starts it with the application's quoted path, a blank and
  // the tail of this program's own command line as the caller wrote it, in
  // wide characters, so that characters the ANSI code page cannot hold reach
  // it too. `commandLine` is the same line in the ANSI code page.
  bool receivedTail = false;
};

// A process started.
struct Process {
  Handle handle = 0;
  uint32_t id = 0;  // the process id
};

struct ProcessWait {
  enum class Outcome { kExited, kTimedOut, kFailed };
  Outcome outcome = Outcome::kFailed;
  uint32_t exitCode = 0;  // kExited: the process's exit code
  uint32_t error = 0;     // kFailed: the Win32 code
};

// A whole file read through one handle that shares it with every writer.
struct FileContent {
  CallResult result;  // not ok: the file could not be opened or read
  std::string bytes;
  // Its size or write time moved while it was read, or fewer bytes came than
  // its size: another program was writing it.
  bool changed = false;
  bool writerHeld = false;   // asked: another handle had it open for writing
  int64_t sinceWriteMs = 0;  // how long ago it was last written, as it was read; 0 when ahead
};

// The end of a file: its last bytes from a given offset on.
struct FileTail {
  std::string bytes;
  bool cut = false;  // more lay between the offset and these bytes
};

// The strings of a file's version resource that tell what program it is;
// empty when it has none.
struct VersionStrings {
  std::string productName;
  std::string internalName;
  std::string productVersion;
  bool operator==(const VersionStrings&) const = default;
};

// A file is Quillmere, whatever its name, when its version resource says so
// by both names; a real linker never does.
inline bool IsQuillmere(const VersionStrings& version) {
  return version.productName == kAppTitle && version.internalName == kAppTitle;
}

// 32 or 64 for the start of a Windows program file for x86 or x64 (its DOS
// header and the PE header it points to), 0 for anything else.
inline unsigned ProgramBits(std::string_view start) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(start[i]); };
  const auto word = [&](size_t i) { return byte(i) | byte(i + 1) << 8; };
  if (start.size() < 0x40 || start.substr(0, 2) != "MZ") return 0;
  const size_t pe = word(0x3C) | static_cast<size_t>(word(0x3E)) << 16;
  if (pe > start.size() || start.size() - pe < 6 ||
      start.substr(pe, 4) != std::string_view("PE\0\0", 4))
    return 0;
  switch (word(pe + 4)) {  // the machine
    case 0x014C:
      return 32;
    case 0x8664:
      return 64;
  }
  return 0;
}

// A file of a folder's listing.
struct FolderFile {
  std::string name;
  uint64_t size = 0;  // in bytes, as the listing gives it
  bool operator==(const FolderFile&) const = default;
};

// The time now, as the record of a link keeps it.
struct WallTime {
  uint64_t utcMs = 0;  // milliseconds since 1601-01-01 00:00 UTC
  // The local time, and how far it lies ahead of UTC.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  int offsetMinutes = 0;
};

// Message box styles and answers, with their Win32 values.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbIconExclamation = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The version resource of a file, and what kind of file it is, as far as
// the program and the tool read them.
struct VersionInfo : VersionStrings {
  bool exists = false;    // the path names a file (not a folder)
  bool readable = false;  // it could be opened for reading
  uint32_t error = 0;     // why it could not be opened
  unsigned bits = 0;      // 32 or 64 for a Windows program of x86 or x64, else 0
  bool operator==(const VersionInfo&) const = default;
};

// A file opened for reads at any offset, shared with every writer; closed
// when it goes.
class FileReader {
 public:
  virtual ~FileReader() = default;
  virtual uint64_t Size() const = 0;
  // The `size` bytes at `offset`, into `out`; false when they are not all
  // there or cannot be read.
  virtual bool Read(uint64_t offset, size_t size, std::string& out) = 0;
};

// A file held in memory, read as FileReader reads one.
class BytesReader : public FileReader {
 public:
  explicit BytesReader(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, size_t size, std::string& out) override {
    if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
    out.assign(bytes_.substr(static_cast<size_t>(offset), size));
    return true;
  }

 private:
  std::string_view bytes_;
};

// The system, one interface per role, so that a fake or a wrapper takes the
// role it changes and nothing else. Platform bundles one of each.

// Files and folders. Paths are whole, of any length the system accepts.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `path` names an ordinary file (not hidden, not system, not a directory).
  virtual bool OrdinaryFileExists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;  // a file or a folder of that name
  // The whole of the file at `path`, opened as any reader opens it.
  virtual FileContent ReadWholeFile(const std::string& path) = 0;
  // The same, telling whether another handle has the file open for writing
  // (`writerHeld`). When none has, none can open it so until the read is
  // done: a program that tries to just then is refused.
  virtual FileContent ReadWholeFileAskingWriters(const std::string& path) = 0;
  // The last `maxBytes` (at most) of the file at `path` from the offset
  // `from` on, read through a handle of its own that lets every writer go on;
  // empty when it cannot be read.
  virtual FileTail ReadFileTail(const std::string& path, uint64_t from, size_t maxBytes) = 0;
  // The first `maxBytes` (at most) of the file at `path`, read through a
  // handle that lets every writer go on; empty when it cannot be read.
  virtual std::string ReadFileStart(const std::string& path, size_t maxBytes) = 0;
  // The file at `path` opened for reads by offset, for a reader that needs
  // some of its parts and not the whole.
  virtual Result<std::unique_ptr<FileReader>> OpenForReading(const std::string& path) = 0;
  // The version resource of the file at `path` (read as data, never run),
  // and its word size as a program.
  virtual VersionInfo FileVersion(const std::string& path) = 0;
  // A new file of the program's own in the temporary folder, holding `bytes`,
  // that no other program has opened; its path, or nullopt when none could be
  // made. The program removes it with RemoveFile.
  virtual std::optional<std::string> CreatePrivateCopy(const std::string& bytes) = 0;
  // Succeeds when `path` is a folder afterwards, made now or before.
  virtual CallResult CreateFolder(const std::string& path) = 0;
  // Creates `path`, which must not exist yet, with `content`; removes it again
  // when the content cannot be written whole.
  virtual CallResult WriteNewFile(const std::string& path, const std::string& content) = 0;
  // Each fails, changing nothing, when `to` already exists.
  virtual CallResult CopyNew(const std::string& from, const std::string& to) = 0;
  virtual CallResult RenameFile(const std::string& from, const std::string& to) = 0;
  // Puts `from` in the place of `to` in one step: a reader sees either the
  // old file or the new one, whole. Fails, changing nothing, when `to` cannot
  // be replaced (read-only, or held by another program).
  virtual CallResult MoveFileOver(const std::string& from, const std::string& to) = 0;
  // A file another program holds without delete sharing stays.
  virtual CallResult RemoveFile(const std::string& path) = 0;
  // Creates and removes a scratch file in `folder`: can the program write there?
  virtual CallResult ProbeWritable(const std::string& folder) = 0;
  // The files (not folders) in `folder` (with its trailing backslash).
  virtual std::vector<FolderFile> FilesIn(const std::string& folder) = 0;
  // A path in the ANSI code page that reaches the file at `utf8Path` (in
  // UTF-8): the path itself where the code page holds it, else the file's
  // short (8.3) name; nullopt where the file is not there or has none.
  virtual std::optional<std::string> AnsiPathOf(const std::string& utf8Path) = 0;
};

// Where the program is, and how it finds a path or a program by name.
class Places {
 public:
  virtual ~Places() = default;

  virtual std::string ExecutablePath() = 0;  // full path of the program's own file
  virtual std::optional<std::string> CurrentDirectory() = 0;
  // The absolute form of `path` against the current directory, of any length
  // the system accepts.
  virtual Result<std::string> FullPathName(const std::string& path) = 0;
  // The same for a path in UTF-8, in UTF-8.
  virtual Result<std::string> FullPathNameUtf8(const std::string& path) = 0;
  // `path` with each short (8.3) name of a file or folder that is there
  // replaced by its long name; as it is when that cannot be had.
  virtual std::string LongPathName(const std::string& path) = 0;
  // The program a command line's first word names: a name with a folder as
  // written (".\\tool.exe" from the current folder); a bare name in this
  // program's folder, the system's folders and the PATH, never in the current
  // folder (as the system finds it when told not to look there,
  // NoDefaultCurrentDirectoryInExePath), so that a file of the project's
  // cannot stand in for a program of the system's. ".exe" is added when the
  // name has no extension; nullopt when it is nowhere.
  virtual std::optional<std::string> FindProgram(const std::string& name) = 0;
};

// The system's reader of Quillmere.inf (GetPrivateProfileStringA).
class ProfileReader {
 public:
  virtual ~ProfileReader() = default;

  // The value of `key` in `section` of `file`, empty when the key, the
  // section or the file is missing.
  virtual std::string ProfileString(const std::string& section, const std::string& key,
                                    const std::string& file) = 0;
  // Without a key into a buffer of `capacity`: the names of the keys of
  // `section`, each ended by a NUL, as many characters as the reader reports
  // (at most `capacity` - 2 when the list was cut).
  virtual std::string ProfileKeyNames(const std::string& section, const std::string& file,
                                      uint32_t capacity) = 0;
};

// The program's own process, its handles, and the processes it starts.
class Processes {
 public:
  virtual ~Processes() = default;

  virtual std::string RawCommandLine() = 0;  // the whole command line, program name included
  // False when the arguments part of the caller's command line (behind the
  // program's name) holds characters that the ANSI code page cannot hold:
  // RawCommandLine then shows look-alikes in their place.
  virtual bool CommandLineTailIsExact() = 0;
  // The arguments part of the caller's command line as the caller wrote it,
  // in UTF-8: exact also where RawCommandLine shows look-alikes.
  virtual std::string CommandLineTailUtf8() = 0;
  virtual uint32_t ProcessId() = 0;
  virtual std::string ExpandEnvironment(const std::string& text) = 0;  // %NAME% references
  // Sets a variable of the program's environment, which the linker inherits.
  virtual void SetEnvironment(const std::string& name, const std::string& value) = 0;
  // The same with the name and value in UTF-8: the programs it starts get
  // characters the ANSI code page cannot hold in their wide environment.
  virtual void SetEnvironmentUtf8(const std::string& name, const std::string& value) = 0;

  virtual Handle StdInput() = 0;
  // The program's standard error as it started; 0 when it has none.
  virtual Handle StdError() = 0;
  // The standard handles this program's caller gave it, for a linker that is
  // to write where it would write run alone: those that are valid (a pipe, a
  // file, a console), made inheritable. When the caller gave neither an
  // output nor an error but this program was started from a console, that
  // console's, with this program attached to it so that the linker shares
  // it. None when there is neither.
  virtual std::optional<StdHandles> CallersStdHandles() = 0;
  virtual CallResult SetStdOutput(Handle handle) = 0;
  virtual CallResult SetStdError(Handle handle) = 0;
  virtual Result<Handle> CreateLogFile(const std::string& path) = 0;  // inheritable, OPEN_ALWAYS
  // Returns the offset of the end, where the next write goes.
  virtual uint64_t SeekToEnd(Handle file) = 0;
  virtual Result<Handle> DuplicateInheritable(Handle handle) = 0;
  // Writes `text` at the file's current position (the end, for the log).
  virtual CallResult WriteText(Handle file, const std::string& text) = 0;
  // True when the file's last byte is not a line feed (an empty file ends no
  // line midway).
  virtual bool EndsMidLine(Handle file) = 0;
  virtual void CloseHandle(Handle handle) = 0;

  // Starts the process minimised without activation, inheriting handles,
  // environment and current directory. Where the system can, the process and
  // all it starts run in a job of their own that ends them when this program
  // ends, so that a stopped build stops its link, and that a Quillmere
  // started inside it knows it is (InsideAnotherLink); elsewhere it runs on
  // its own. A process started after the first (the linker) runs inside the
  // first one's job too, so that the link's processes are held together. A
  // process of the job that crashes ends with the exception's code, held by
  // no box or debugger of the system.
  virtual Result<Process> StartProcess(const ProcessStart& start) = 0;
  // Waits at most `timeoutMs` (0 or below: does not wait) for the process to end.
  virtual ProcessWait WaitForProcess(Handle process, int32_t timeoutMs) = 0;
  // True when this program runs inside the job of another Quillmere's link:
  // started, however indirectly, by its linker or a command after it. Told by
  // the job, which no process inside it can leave or change.
  virtual bool InsideAnotherLink() = 0;
  // The process, and what it started, go on running after this program has
  // ended: its job no longer ends them.
  virtual void LeaveRunning(Handle process) = 0;
  // Ends the process and what it started (its job; the process alone where
  // the system made none).
  virtual void EndProcessTree(Handle process) = 0;
};

// Message boxes and the clipboard. MessageBox returns the button pressed;
// the mouse pointer in effect before the box is in effect again after it.
class UserInterface {
 public:
  virtual ~UserInterface() = default;

  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
  virtual bool SetClipboardText(const std::string& text) = 0;  // empty it, then CF_TEXT
  // False when the program's window station is not interactive (a service's,
  // or a scheduled task's without a logged-on user): nobody sees a box there.
  virtual bool InteractiveDesktop() = 0;
  // The link's log is open (a handle that stays open until LogClosed), or no
  // longer: an interface that writes its texts rather than showing them
  // writes them there too.
  virtual void LogOpened(Handle /*log*/) {}
  virtual void LogClosed() {}
};

// The whole content of a file; nullopt when it cannot be read.
inline std::optional<std::string> ReadBytes(FileSystem& files, const std::string& path) {
  FileContent read = files.ReadWholeFile(path);
  if (!read.result.ok) return std::nullopt;
  return std::move(read.bytes);
}

// Boxes answered with OK unseen, and the clipboard left alone: for a link
// that is planned, not run.
class UnseenInterface : public UserInterface {
 public:
  int MessageBox(const std::string&, const std::string&, unsigned) override { return kIdOk; }
  bool SetClipboardText(const std::string&) override { return true; }
  bool InteractiveDesktop() override { return true; }
};

// A millisecond counter that wraps around, a pause, and the time of day.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  virtual WallTime Now() = 0;
};

// The system's locale: its code page, its messages, and UTF-8.
class Locale {
 public:
  virtual ~Locale() = default;

  // Read once; it does not change while the process runs.
  virtual CodePage AnsiCodePage() = 0;
  virtual std::string SystemMessage(uint32_t code) = 0;  // FormatMessage text, empty if none
  // Between the ANSI code page and UTF-8; a character the target cannot hold
  // becomes its replacement character.
  virtual std::string AnsiToUtf8(const std::string& text) = 0;
  virtual std::string Utf8ToAnsi(const std::string& text) = 0;
};

// Every role at once: a system that plays them all derives from this and
// from Platform, whose roles it then is.
class EveryRole : public FileSystem,
                  public Places,
                  public ProfileReader,
                  public Processes,
                  public UserInterface,
                  public Clock,
                  public Locale {};

// One of each role. A platform that changes a role is a copy made With its
// own.
class Platform {
 public:
  Platform(FileSystem& fileSystem, Places& placesRole, ProfileReader& profileReader,
           Processes& processesRole, UserInterface& userInterface, Clock& clockRole,
           Locale& localeRole)
      : files(fileSystem),
        places(placesRole),
        reader(profileReader),
        processes(processesRole),
        ui(userInterface),
        clock(clockRole),
        locale(localeRole) {}
  Platform(const Platform&) = default;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  Platform With(Places& role) const { return {files, role, reader, processes, ui, clock, locale}; }
  Platform With(ProfileReader& role) const {
    return {files, places, role, processes, ui, clock, locale};
  }
  Platform With(UserInterface& role) const {
    return {files, places, reader, processes, role, clock, locale};
  }

  FileSystem& files;
  Places& places;
  ProfileReader& reader;
  Processes& processes;
  UserInterface& ui;
  Clock& clock;
  Locale& locale;

 protected:
  // For a system that plays every role itself.
  explicit Platform(EveryRole& all) : Platform(all, all, all, all, all, all, all) {}
};

// The value of the environment variable `name`, as the expansion of its
// reference gives it; nullopt when the variable is not set.
inline std::optional<std::string> EnvironmentVariable(const Platform& os, const std::string& name) {
  const std::string reference = "%" + name + "%";
  std::string value = os.processes.ExpandEnvironment(reference);
  if (value == reference) return std::nullopt;
  return value;
}

// The system's words for the Win32 `code`, up to a NUL and without the line
// end and blanks the system puts behind them; empty when it has none. A
// sentence that goes on behind them takes them so; the error box, which
// ends them with their line, takes SystemMessage as it is.
inline std::string SystemWords(Locale& locale, uint32_t code) {
  std::string words = locale.SystemMessage(code);
  words.resize(std::min(words.size(), words.find('\0')));
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' '))
    words.pop_back();
  return words;
}
inline std::string SystemWords(const Platform& os, uint32_t code) {
  return SystemWords(os.locale, code);
}

// The program's own directory, with its trailing backslash, from its path.
inline std::string ExecutableDirectory(const Platform& os) {
  const std::string path = os.places.ExecutablePath();
  const std::size_t slash = os.locale.AnsiCodePage().FindLast(path, '\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace quillmere
