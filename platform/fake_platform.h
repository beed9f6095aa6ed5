// An in-memory Platform for unit tests and fuzzing: files, environment,
// dialogs, clipboard and processes are plain data that a test sets up and
// inspects afterwards. The profile calls read a file by the model of the
// profile reader (profile_text.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "platform/profile_text.h"

namespace quillmere {

// The lead bytes of code page `number`: those of 932, 936, 949 and 950, none
// for any other.
CodePage CodePageNumbered(unsigned number);

class FakePlatform : public EveryRole, public Platform {
 public:
  FakePlatform() : Platform(static_cast<EveryRole&>(*this)) {}
  // A copy would answer through the roles of the original.
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  struct File {
    std::string content;
    bool hidden = false;
    bool system = false;
    bool directory = false;
    uint32_t readError = 0;  // non-zero: held by another program, unreadable with it
    bool readOnly = false;   // cannot be replaced
    // When it was last written, by the millisecond counter `now`; none: long ago.
    std::optional<uint32_t> writtenAt = std::nullopt;
    bool writerHeld = false;   // another program has it open for writing
    VersionStrings version{};  // read only when the file is readable
    unsigned bits = 0;         // 32 or 64 for a Windows program
    std::string path = {};     // as it was first written, with its case
    // The same file, whatever the spelling of its name.
    bool operator==(const File& other) const {
      const auto fields = [](const File& f) {
        return std::tie(f.content, f.hidden, f.system, f.directory, f.readError, f.readOnly,
                        f.writtenAt, f.writerHeld, f.version, f.bits);
      };
      return fields(*this) == fields(other);
    }
  };
  struct Box {
    std::string text;
    std::string caption;
    unsigned style = 0;
  };
  // What the fake linker does when started.
  struct LinkerBehaviour {
    uint32_t startError = 0;  // non-zero: StartProcess fails with it
    ProcessWait wait{ProcessWait::Outcome::kExited, 0, 0};
    std::string output;  // appended to the log when standard handles are used
    // Files it writes (path, content), written at `now` when it starts.
    std::map<std::string, std::string> writes = {};
  };

  // Process facts.
  std::string commandLine = "LINK.EXE";
  std::string executablePath = "C:\\VB98\\LINK.EXE";
  std::optional<std::string> currentDirectory = std::string("C:\\work");
  // The ANSI code page, by number: 1252, or one of the double-byte code pages
  // 932, 936, 949 and 950. Paths, INI names and environment names fold case
  // and split at backslashes under it.
  unsigned codePage = 1252;
  // False: the caller's tail held characters the code page cannot hold.
  bool commandLineTailIsExact = true;
  // The millisecond counter; each Sleep moves it on and is recorded.
  uint32_t now = 0;
  std::vector<uint32_t> sleeps;

  // Files by path, compared without regard to case (ASCII letters only).
  void AddFile(const std::string& path, std::string content = {}, bool hidden = false);
  File* FindFile(const std::string& path);
  std::map<std::string, File> disk;  // key: Key(path)
  std::string Key(const std::string& path) { return AnsiCodePage().Upper(path); }

  // Changes (copy, rename, move over, remove, write probe) are counted from
  // 1; those whose number is in `failing` fail with `failError` and change
  // nothing.
  std::set<int> failing;
  uint32_t failError = 5;
  int changes = 0;

  // Private copies are made here, each under a new name; nullopt: none can be.
  std::optional<std::string> tempDirectory = std::string("C:\\TEMP\\");
  int copiesMade = 0;
  // Reads of ReadWholeFile answered from the front of this queue while it
  // holds any, as a file that another program writes meanwhile gives them.
  std::deque<FileContent> scriptedReads;
  // Another program at work on files: once `now` has reached `at`, a read
  // finds the file as the event left it, written at `at`.
  struct FileEvent {
    uint32_t at = 0;
    std::string path;
    std::string content;
    bool writerHeld = false;
    uint32_t readError = 0;
  };
  std::deque<FileEvent> fileEvents;  // in the order of their times

  std::map<std::string, std::string> environment;    // NAME -> value
  std::map<std::string, uint32_t> fullPathFailures;  // input path -> error code
  std::map<uint32_t, std::string> systemMessages;

  // Dialogs: each box is recorded; answers are taken from the front of the
  // queue, IDOK once it is empty.
  std::vector<Box> boxes;
  std::deque<int> answers;
  uint32_t boxOpenMs = 0;  // how long each box stays open: `now` moves on by it

  std::optional<std::string> clipboard;
  bool clipboardBusy = false;
  bool interactiveDesktop = true;

  // Linker run.
  uint32_t createLogError = 0;  // non-zero: CreateLogFile fails with it
  // Until `now` reaches this, another program holds the log: CreateLogFile
  // fails with the sharing violation (32).
  uint32_t logHeldUntil = 0;
  uint32_t logOpenAttempts = 0;
  uint32_t duplicateError = 0;
  std::optional<uint32_t> setStdOutputError;
  std::optional<uint32_t> setStdErrorError;
  LinkerBehaviour linker;
  // The processes started after the first (the linker), in order; one beyond
  // them behaves as `linker` does.
  std::vector<LinkerBehaviour> laterProcesses;
  std::vector<ProcessStart> started;
  uint32_t processId = 4242;        // the id of every process started
  std::vector<Handle> leftRunning;  // processes their job no longer ends
  std::vector<Handle> endedTrees;   // processes ended with what they started
  bool insideAnotherLink = false;   // started inside the job of another link
  // The variables of the environment as each process was started with them.
  std::vector<std::map<std::string, std::string>> startEnvironments;
  std::vector<int32_t> waits;  // timeouts passed to WaitForProcess
  std::set<Handle> openHandles;
  std::vector<Handle> closed;
  Handle stdOutput = 0;
  Handle stdError = 0;
  // What the caller gave the program as its standard handles; none, as the
  // development environment starts it.
  std::optional<StdHandles> callersStdHandles;
  // An open log: the file it names and where the next write lands. A handle
  // and its duplicates share one, as they share one file object on Windows,
  // and so does the linker that inherits them.
  struct OpenFile {
    std::string key;  // Key(path)
    std::size_t position = 0;
  };
  std::map<Handle, std::shared_ptr<OpenFile>> openFiles;
  // Standard error as the program started; what is written to it.
  static constexpr Handle kStdError = 0x20;
  Handle startStdError = kStdError;
  std::string stdErrorText;

  // The roles.
  std::string RawCommandLine() override { return commandLine; }
  std::string ExecutablePath() override { return executablePath; }
  std::optional<std::string> CurrentDirectory() override { return currentDirectory; }
  bool CommandLineTailIsExact() override { return commandLineTailIsExact; }
  // The tail as the caller wrote it; unset: that of `commandLine`, in UTF-8.
  std::optional<std::string> commandLineTailUtf8;
  std::string CommandLineTailUtf8() override;
  // Variables set in UTF-8: the programs started get them so.
  std::map<std::string, std::string> environmentUtf8;
  void SetEnvironmentUtf8(const std::string& name, const std::string& value) override {
    environmentUtf8[name] = value;
  }
  // As FullPathName: the fake's paths are the same bytes in either.
  Result<std::string> FullPathNameUtf8(const std::string& path) override {
    return FullPathName(path);
  }
  uint32_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  CodePage AnsiCodePage() override { return CodePageNumbered(codePage); }
  bool OrdinaryFileExists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  bool Exists(const std::string& path) override { return FindFile(path) != nullptr; }
  std::string ProfileString(const std::string& section, const std::string& key,
                            const std::string& file) override;
  Result<std::string> FullPathName(const std::string& path) override;
  // The long name of each short one, as the test sets it (path for path,
  // without regard to case).
  std::map<std::string, std::string> longNames;
  std::string LongPathName(const std::string& path) override;
  FileContent ReadWholeFile(const std::string& path) override;
  FileContent ReadWholeFileAskingWriters(const std::string& path) override;
  int writerQuestions = 0;  // how often ReadWholeFileAskingWriters was called
  std::optional<std::string> CreatePrivateCopy(const std::string& bytes) override;
  // A file another program holds (readError set) stays, as one held without
  // delete sharing does.
  CallResult RemoveFile(const std::string& path) override;
  CallResult CopyNew(const std::string& from, const std::string& to) override;
  CallResult ProbeWritable(const std::string& folder) override;
  std::string ProfileKeyNames(const std::string& section, const std::string& file,
                              uint32_t capacity) override;
  VersionInfo FileVersion(const std::string& path) override;
  std::string ExpandEnvironment(const std::string& text) override;
  std::string SystemMessage(uint32_t code) override;
  void SetEnvironment(const std::string& name, const std::string& value) override {
    environment[name] = value;
  }
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  bool SetClipboardText(const std::string& text) override;
  bool InteractiveDesktop() override { return interactiveDesktop; }
  Result<Handle> CreateLogFile(const std::string& path) override;
  uint64_t SeekToEnd(Handle file) override;
  FileTail ReadFileTail(const std::string& path, uint64_t from, size_t maxBytes) override;
  Result<std::unique_ptr<FileReader>> OpenForReading(const std::string& path) override;
  std::string ReadFileStart(const std::string& path, size_t maxBytes) override;
  Result<Handle> DuplicateInheritable(Handle handle) override;
  CallResult SetStdOutput(Handle handle) override;
  CallResult SetStdError(Handle handle) override;
  Handle StdInput() override { return kStdInput; }
  std::optional<StdHandles> CallersStdHandles() override { return callersStdHandles; }
  Result<Process> StartProcess(const ProcessStart& start) override;
  ProcessWait WaitForProcess(Handle process, int32_t timeoutMs) override;
  void LeaveRunning(Handle process) override { leftRunning.push_back(process); }
  void EndProcessTree(Handle process) override { endedTrees.push_back(process); }
  bool InsideAnotherLink() override { return insideAnotherLink; }
  // The short names of files whose long ones the code page cannot hold:
  // UTF-8 path -> short path.
  std::map<std::string, std::string> shortPaths;
  std::optional<std::string> AnsiPathOf(const std::string& utf8Path) override {
    if (const auto it = shortPaths.find(utf8Path); it != shortPaths.end()) return it->second;
    if (!Exists(utf8Path)) return std::nullopt;
    return utf8Path;
  }
  // A name with a folder as written, else in the program's folder and the
  // folders of PATH (never the current folder); ".exe" added to a name
  // without an extension.
  std::optional<std::string> FindProgram(const std::string& name) override;
  void CloseHandle(Handle handle) override;
  Handle StdError() override { return startStdError; }
  // Text written to a log handle lands in its file at the handle's position,
  // over what lies there; to kStdError, in stdErrorText.
  CallResult WriteText(Handle file, const std::string& text) override;
  bool EndsMidLine(Handle file) override;

  // The record of each link. Folders are files with `directory` set; a new
  // file needs its folder to exist.
  WallTime wallTime{13420000000000, 2026, 12, 22, 10, 15, 30, 250, 60};
  uint32_t ownProcessId = 1234;
  uint32_t writeNewFileError = 0;  // non-zero: WriteNewFile fails with it
  void AddFolder(const std::string& path);
  WallTime Now() override { return wallTime; }
  uint32_t ProcessId() override { return ownProcessId; }
  CallResult CreateFolder(const std::string& path) override;
  CallResult WriteNewFile(const std::string& path, const std::string& content) override;
  CallResult RenameFile(const std::string& from, const std::string& to) override;
  CallResult MoveFileOver(const std::string& from, const std::string& to) override;
  std::vector<FolderFile> FilesIn(const std::string& folder) override;
  // Code page 1252 as Latin-1; a double-byte character of the other code
  // pages as the private code point U+F0000 plus its two bytes. Reversible.
  std::string AnsiToUtf8(const std::string& text) override;
  std::string Utf8ToAnsi(const std::string& text) override;

  static constexpr Handle kStdInput = 0x10;

 protected:
  bool NextChangeFails() { return failing.count(++changes) != 0; }

 private:
  // The file's text as the profile reader reads it, parsed once per content.
  const ProfileText* ProfileOf(const std::string& path);
  struct ParsedProfile {
    std::string content;
    unsigned codePage = 0;
    std::shared_ptr<const ProfileText> text;
  };
  std::map<std::string, ParsedProfile> profiles_;  // key: Key(path)
  Handle NewHandle();
  void Move(const std::string& from, const std::string& to);
  void ApplyFileEvents();
  const LinkerBehaviour& BehaviourOf(Handle process) const;
  std::map<Handle, size_t> processOrder_;  // each started process: 0 the first
  void WriteAt(OpenFile& open, const std::string& text);
  Handle nextHandle_ = 0x100;
};

}  // namespace quillmere
