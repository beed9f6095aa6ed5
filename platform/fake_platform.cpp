#include "platform/fake_platform.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace quillmere {
namespace {

std::string AddSlash(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder : folder + '\\';
}

// Resolves "." and ".." components after the root (the first `rootLength`
// characters), splitting at the backslashes that are characters of their own.
std::string Normalise(const CodePage& cp, const std::string& path, size_t rootLength) {
  std::vector<std::string> parts;
  const std::string rest = path.substr(rootLength);
  // The bound includes rest.size(), so text ending in a backslash yields one last empty part,
  // which is skipped. At the last part end is rest.size(), and start then passes the bound and
  // ends the loop.
  for (size_t start = 0; start <= rest.size();) {
    size_t end = cp.Find(rest, '\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    start = end + 1;
    // Skipping empty parts also folds doubled backslashes into one.
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      // With nothing left to drop, ".." is ignored, so a path never climbs above its root.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = path.substr(0, rootLength);
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  // "C:\dir\sub\..\" becomes "C:\dir\". With no parts left the root already ends in its backslash,
  // and a second one would be wrong.
  if (cp.EndsWith(rest, '\\') && !parts.empty()) out += '\\';
  return out;
}

}  // namespace

CodePage CodePageNumbered(unsigned number) {
  CodePage cp;
  switch (number) {
    case 932:
      // Under 932 the bytes 0xA0 to 0xDF between the two ranges are single-byte characters, so one
      // range across both would swallow the byte behind them.
      cp.AddLeadBytes(0x81, 0x9F);
      cp.AddLeadBytes(0xE0, 0xFC);
      break;
    case 936:
    case 949:
    case 950:
      cp.AddLeadBytes(0x81, 0xFE);
      break;
    default:
      break;
  }
  return cp;
}

// Replaces the whole entry: on a path already in the table, flags, errors and write time fall back
// to their defaults. The path is kept as spelled, beside the key it is found by.
void FakePlatform::AddFile(const std::string& path, std::string content, bool hidden) {
  File f;
  f.content = std::move(content);
  f.hidden = hidden;
  f.path = path;
  disk[Key(path)] = std::move(f);
}

FakePlatform::File* FakePlatform::FindFile(const std::string& path) {
  std::string key = Key(path);
  // "C:\dir\" is looked up as "C:\dir", but a key of three characters such as "C:\" keeps its
  // backslash. EndsWith leaves a double-byte character alone whose second byte is 0x5C.
  if (key.size() > 3 && AnsiCodePage().EndsWith(key, '\\')) key.pop_back();  // a folder
  auto it = disk.find(key);
  return it == disk.end() ? nullptr : &it->second;
}

bool FakePlatform::IsDirectory(const std::string& path) {
  const File* f = FindFile(path);
  return f && f->directory;
}

bool FakePlatform::OrdinaryFileExists(const std::string& path) {
  const File* f = FindFile(path);
  // Hidden files, system files and folders count as absent here, though FindFile returns them.
  return f && !f->hidden && !f->system && !f->directory;
}

const ProfileText* FakePlatform::ProfileOf(const std::string& path) {
  const File* f = FindFile(path);
  if (!f || f->readError) return nullptr;
  ParsedProfile& parsed = profiles_[Key(path)];
  // The parsed text is kept per file and built anew when the content or the code page differs from
  // what it was made from, so a test may change either at any time. The returned pointer holds
  // only until the next such rebuild.
  if (!parsed.text || parsed.content != f->content || parsed.codePage != codePage) {
    parsed = {f->content, codePage,
              std::make_shared<ProfileText>(ProfileText::Decoded(f->content), AnsiCodePage())};
  }
  return parsed.text.get();
}

std::string FakePlatform::ProfileString(const std::string& section, const std::string& key,
                                        const std::string& file) {
  const ProfileText* text = ProfileOf(file);
  // A missing or unreadable file gives empty text, not an error.
  return text ? text->Lookup(section, key) : std::string();
}

namespace {

// `p` made absolute against the current directory `cwd`, as the system does.
std::string Absolute(const CodePage& cp, const std::string& cwd, std::string p) {
  // Replacing byte by byte is correct under double-byte code pages too, since "/" lies below 0x40
  // and is never a second byte.
  std::replace(p.begin(), p.end(), '/', '\\');
  const bool hasDrive =
      p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  if (p.rfind("\\\\", 0) == 0) {
    // The root runs through the backslash behind the share: in "\\server\share\dir" that is index
    // 14, so the root length is 15. Without that backslash the path is returned as it stands, dots
    // included.
    size_t server = cp.Find(p, '\\', 2);
    size_t share = server == std::string::npos ? server : cp.Find(p, '\\', server + 1);
    return share == std::string::npos ? p : Normalise(cp, p, share + 1);
  }
  if (hasDrive && p.size() >= 3 && p[2] == '\\') return Normalise(cp, p, 3);
  if (hasDrive) {
    // A drive without a backslash is relative to that drive. With the current directory "D:\work",
    // "D:a.txt" becomes "D:\work\a.txt", while "E:a.txt" starts at the root, "E:\a.txt". The
    // current directory must itself begin with a drive letter.
    bool sameDrive = std::toupper(static_cast<unsigned char>(p[0])) ==
                     std::toupper(static_cast<unsigned char>(cwd[0]));
    std::string base = sameDrive ? cwd : p.substr(0, 2) + "\\";
    if (!cp.EndsWith(base, '\\')) base += '\\';
    return Normalise(cp, base + p.substr(2), 3);
  }
  // A leading backslash takes only the drive from the current directory. Reading the first
  // character needs non-empty text, which FullPathName makes sure of.
  if (p.front() == '\\') return Normalise(cp, cwd.substr(0, 2) + p, 3);
  return Normalise(cp, cwd + (cp.EndsWith(cwd, '\\') ? "" : "\\") + p, 3);
}

}  // namespace

std::string FakePlatform::CommandLineTailUtf8() {
  if (commandLineTailUtf8) return *commandLineTailUtf8;
  return AnsiToUtf8(commandLine.substr(TailStart(std::string_view(commandLine))));
}

Result<std::string> FakePlatform::FullPathName(const std::string& input) {
  // Failures set by the test are matched on the input exactly as passed, before it is resolved.
  if (auto it = fullPathFailures.find(input); it != fullPathFailures.end())
    return Failed(it->second);
  if (input.empty() || !currentDirectory) return Failed(123);  // ERROR_INVALID_NAME
  return Succeeded(Absolute(AnsiCodePage(), *currentDirectory, input));
}

std::string FakePlatform::LongPathName(const std::string& path) {
  const CodePage cp = AnsiCodePage();
  for (const auto& [shortName, longName] : longNames) {
    if (cp.Upper(shortName) == cp.Upper(path)) return longName;
  }
  return path;
}

void FakePlatform::ApplyFileEvents() {
  // Only the front event is compared with the clock, so the queue must be in time order: an event
  // behind a later one waits for it.
  while (!fileEvents.empty() && fileEvents.front().at <= now) {
    const FileEvent& event = fileEvents.front();
    if (!FindFile(event.path)) AddFile(event.path);
    File& file = *FindFile(event.path);
    file.content = event.content;
    file.writerHeld = event.writerHeld;
    file.readError = event.readError;
    // Takes the time of the event, not of this call, so the file's age is right however late the
    // event is applied.
    file.writtenAt = event.at;
    // Must come last, as event refers to the element removed here.
    fileEvents.pop_front();
  }
}

FileContent FakePlatform::ReadWholeFile(const std::string& path) {
  // A scripted read answers one call and touches neither the disk nor the pending events.
  if (!scriptedReads.empty()) {
    FileContent read = scriptedReads.front();
    scriptedReads.pop_front();
    return read;
  }
  ApplyFileEvents();
  FileContent read;
  const File* f = FindFile(path);
  if (!f) {
    read.result = {false, 2};  // ERROR_FILE_NOT_FOUND
  } else if (f->readError) {
    read.result = {false, f->readError};
  } else if (f->directory) {
    read.result = {false, 5};  // ERROR_ACCESS_DENIED
  } else {
    read.result = {true, 0};
    // The age is the clock less the write time: written at 1000 and read at 1250 gives 250. A file
    // without a write time gets INT32_MAX, as if written long ago.
    read.bytes = f->content;
    // A time ahead of the clock reads as just written, as on Windows.
    read.sinceWriteMs =
        f->writtenAt ? std::max<int64_t>(int64_t{now} - *f->writtenAt, 0) : INT32_MAX;
  }
  return read;
}

FileContent FakePlatform::ReadWholeFileAskingWriters(const std::string& path) {
  ++writerQuestions;
  // Noted before the read, which removes the scripted entry from the queue. Asked afterwards, the
  // last scripted read would look like one from the disk and have its writerHeld replaced.
  const bool scripted = !scriptedReads.empty();
  FileContent read = ReadWholeFile(path);
  const File* f = FindFile(path);
  if (!scripted && read.result.ok && f) read.writerHeld = f->writerHeld;
  return read;
}

std::optional<std::string> FakePlatform::CreatePrivateCopy(const std::string& bytes) {
  if (!tempDirectory) return std::nullopt;
  // The directory is joined as it stands, so it must end in a backslash. The counter is raised for
  // each copy, which keeps the names apart.
  const std::string path = *tempDirectory + "Quillmere-" + std::to_string(++copiesMade) + ".inf";
  AddFile(path, bytes);
  return path;
}

std::string FakePlatform::ProfileKeyNames(const std::string& section, const std::string& file,
                                          uint32_t capacity) {
  const ProfileText* text = ProfileOf(file);
  if (!text) return {};
  std::string list;
  for (const std::string& name : text->KeyNames(section)) list += name + '\0';
  // A list that starts with an empty name reads as an empty one.
  if (!list.empty() && list[0] == '\0') list.clear();
  // A list that does not fit is cut, and reported as the buffer's size less two.
  if (list.size() + 2 > capacity) list.resize(capacity < 2 ? 0 : capacity - 2);
  return list;
}

VersionInfo FakePlatform::FileVersion(const std::string& path) {
  VersionInfo info;
  const File* f = FindFile(path);
  info.exists = f && !f->directory;
  if (!info.exists) return info;
  // Such a file is reported as existing but not readable, with the error set.
  if (f->readError != 0) {
    info.error = f->readError;
    return info;
  }
  info.readable = true;
  // Assigning through the base copies only the version strings and leaves the fields set above
  // untouched.
  static_cast<VersionStrings&>(info) = f->version;
  info.bits = f->bits;
  return info;
}

std::string FakePlatform::ExpandEnvironment(const std::string& text) {
  const CodePage cp = AnsiCodePage();
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // A plain byte search is enough, as "%" lies below 0x40 and is never a second byte.
    size_t open = text.find('%', i);
    size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    std::string name = cp.Upper(text.substr(open + 1, close - open - 1));
    auto it = std::find_if(environment.begin(), environment.end(),
                           [&](const auto& kv) { return cp.Upper(kv.first) == name; });
    out += text.substr(i, open - i);
    if (it != environment.end()) {
      out += it->second;
      i = close + 1;
    } else {
      out += text.substr(open, close - open);
      // With PATH set to "x", "%NO%PATH%" becomes "%NOx": the unknown name is copied with its
      // opening "%", and its closing one then opens PATH. Inserted values are not expanded again.
      i = close;  // the closing "%" may open the next reference
    }
  }
  return out;
}

std::string FakePlatform::SystemMessage(uint32_t code) {
  // A text set by the test wins over the built-in ones; a code known to neither gives empty text.
  auto it = systemMessages.find(code);
  if (it != systemMessages.end()) return it->second;
  switch (code) {
    case 2:
      return "The system cannot find the file specified.\r\n";
    case 5:
      return "Access denied.\r\n";
    case 32:
      return "The process cannot access the file because it is being used by another "
             "process.\r\n";
    case 161:
      return "The specified path is invalid.\r\n";
    default:
      return {};
  }
}

int FakePlatform::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  boxes.push_back({text, caption, style});
  now += boxOpenMs;
  if (answers.empty()) return kIdOk;
  int answer = answers.front();
  answers.pop_front();
  return answer;
}

bool FakePlatform::SetClipboardText(const std::string& text) {
  if (clipboardBusy) return false;
  clipboard = text;
  return true;
}

Handle FakePlatform::NewHandle() {
  Handle h = nextHandle_;
  nextHandle_ += 4;
  openHandles.insert(h);
  return h;
}

Result<Handle> FakePlatform::CreateLogFile(const std::string& path) {
  // Counts failed attempts as well, so a test can see how often the caller tried again.
  ++logOpenAttempts;
  if (createLogError) return Failed(createLogError);
  if (now < logHeldUntil) return Failed(kWin32SharingViolation);
  if (!FindFile(path)) AddFile(path);
  Handle h = NewHandle();
  // Opened as OPEN_ALWAYS opens: at the start of what the file holds.
  openFiles[h] = std::make_shared<OpenFile>(OpenFile{Key(path), 0});
  return Succeeded(h);
}

uint64_t FakePlatform::SeekToEnd(Handle file) {
  auto it = openFiles.find(file);
  if (it == openFiles.end()) return 0;
  // Moves the position shared with the duplicates of this handle, and returns it. A handle that is
  // no open file gives 0.
  return it->second->position = disk[it->second->key].content.size();
}

FileTail FakePlatform::ReadFileTail(const std::string& path, uint64_t from, size_t maxBytes) {
  const File* file = FindFile(path);
  if (file == nullptr || from >= file->content.size()) return {};
  // Starts at from, or later if more than maxBytes would remain: with 100 bytes, from 20 and a
  // limit of 30, it starts at 70 and reports the skipped part as true. The inner min keeps the
  // subtraction from going below zero.
  const size_t start = std::max<size_t>(
      static_cast<size_t>(from), file->content.size() - std::min(maxBytes, file->content.size()));
  return {file->content.substr(start), start > from};
}

std::string FakePlatform::ReadFileStart(const std::string& path, size_t maxBytes) {
  const File* file = FindFile(path);
  if (file == nullptr || file->directory || file->readError != 0) return {};
  return file->content.substr(0, maxBytes);
}

namespace {

// The bytes of a file as it was opened: the fake's disk may change behind it.
class OpenedBytes : public FileReader {
 public:
  explicit OpenedBytes(std::string bytes) : bytes_(std::move(bytes)), reader_(bytes_) {}
  uint64_t Size() const override { return reader_.Size(); }
  bool Read(uint64_t offset, size_t size, std::string& out) override {
    return reader_.Read(offset, size, out);
  }

 private:
  std::string bytes_;
  BytesReader reader_;
};

}  // namespace

Result<std::unique_ptr<FileReader>> FakePlatform::OpenForReading(const std::string& path) {
  const FileContent read = ReadWholeFile(path);
  if (!read.result.ok) return Failed(read.result.error);
  return Succeeded(std::unique_ptr<FileReader>(std::make_unique<OpenedBytes>(read.bytes)));
}

void FakePlatform::WriteAt(OpenFile& open, const std::string& text) {
  std::string& content = disk[open.key].content;
  // If the content has become shorter than the position, the gap is filled with zero bytes;
  // replace would throw for a position behind the end.
  if (content.size() < open.position) content.resize(open.position);
  // Overwrites what is there and extends the text where it runs out: "XYZ" at position 4 of
  // "abcdef" gives "abcdXYZ" and position 7.
  content.replace(open.position, text.size(), text);
  open.position += text.size();
}

Result<Handle> FakePlatform::DuplicateInheritable(Handle handle) {
  if (duplicateError) return Failed(duplicateError);
  Handle h = NewHandle();
  // Both handles share one record, so a write through either moves the position of the other. A
  // handle that is no open file still gets a new number.
  if (auto it = openFiles.find(handle); it != openFiles.end()) openFiles[h] = it->second;
  return Succeeded(h);
}

CallResult FakePlatform::SetStdOutput(Handle handle) {
  // The error is an optional, so a test can also set a failure whose code is 0. The current handle
  // stays as it was on failure.
  if (setStdOutputError) return {false, *setStdOutputError};
  stdOutput = handle;
  return {true, 0};
}

CallResult FakePlatform::SetStdError(Handle handle) {
  if (setStdErrorError) return {false, *setStdErrorError};
  stdError = handle;
  return {true, 0};
}

Result<Process> FakePlatform::StartProcess(const ProcessStart& start) {
  const size_t order = started.size();
  started.push_back(start);
  startEnvironments.push_back(environment);
  const LinkerBehaviour& behaviour =
      order > 0 && order <= laterProcesses.size() ? laterProcesses[order - 1] : linker;
  if (behaviour.startError) return Failed(behaviour.startError);
  for (const auto& [path, content] : behaviour.writes) {
    AddFile(path, content);
    FindFile(path)->writtenAt = now;
  }
  if (start.stdHandles) {
    if (auto it = openFiles.find(start.stdHandles->output); it != openFiles.end())
      WriteAt(*it->second, behaviour.output);
  }
  const Handle process = NewHandle();
  processOrder_[process] = order;
  return Succeeded(Process{process, processId});
}

const FakePlatform::LinkerBehaviour& FakePlatform::BehaviourOf(Handle process) const {
  const auto it = processOrder_.find(process);
  // An unknown handle is treated as the first process.
  const size_t order = it == processOrder_.end() ? 0 : it->second;
  return order > 0 && order <= laterProcesses.size() ? laterProcesses[order - 1] : linker;
}

ProcessWait FakePlatform::WaitForProcess(Handle process, int32_t timeoutMs) {
  // Returns at once without moving the clock; the timeouts asked for are only recorded.
  waits.push_back(timeoutMs);
  return BehaviourOf(process).wait;
}

std::optional<std::string> FakePlatform::FindProgram(const std::string& name) {
  const size_t slash = name.find_last_of("\\:");
  const bool extension =
      name.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
  const std::string file = extension ? name : name + ".exe";
  const auto found = [&](const std::string& path) -> std::optional<std::string> {
    if (const File* f = FindFile(path); f && !f->directory) return path;
    return std::nullopt;
  };
  if (slash != std::string::npos) return found(file);
  std::vector<std::string> folders = {ExecutableDirectory(*this)};
  if (const std::optional<std::string> path = EnvironmentVariable(*this, "PATH")) {
    for (size_t start = 0; start <= path->size();) {
      const size_t end = std::min(path->find(';', start), path->size());
      if (end > start) folders.push_back(AddSlash(path->substr(start, end - start)));
      start = end + 1;
    }
  }
  for (const std::string& folder : folders) {
    if (std::optional<std::string> path = found(folder + file)) return path;
  }
  return std::nullopt;
}

CallResult FakePlatform::WriteText(Handle file, const std::string& text) {
  if (file == kStdError) {
    stdErrorText += text;
    return {true, 0};
  }
  auto it = openFiles.find(file);
  // CloseHandle leaves the record in openFiles, so openHandles must be asked as well to refuse a
  // closed handle.
  if (it == openFiles.end() || !openHandles.count(file)) return {false, 6};  // ERROR_INVALID_HANDLE
  WriteAt(*it->second, text);
  return {true, 0};
}

bool FakePlatform::EndsMidLine(Handle file) {
  auto it = openFiles.find(file);
  if (it == openFiles.end()) return false;
  const std::string& content = disk[it->second->key].content;
  // Judges by the end of the file, not by the handle's position; an empty file is not in the
  // middle of a line.
  return !content.empty() && content.back() != '\n';
}

void FakePlatform::CloseHandle(Handle handle) {
  closed.push_back(handle);
  openHandles.erase(handle);
}

namespace {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kAlreadyExists = 183;

std::string ParentFolder(const std::string& path) {
  // "C:\dir\a" gives "C:\dir", and "C:\a" gives "C:" without a backslash.
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The next code point of UTF-8 `text` at `i`; a malformed byte reads as itself.
uint32_t NextUtf8(const std::string& text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text yields its first byte alone, and i moves on by one.
  if (length == 1 || i + length > text.size()) return byte(i++);
  // The mask keeps the value bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  uint32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  i += length;
  return c;
}

}  // namespace

void FakePlatform::AddFolder(const std::string& path) {
  AddFile(path);
  disk[Key(path)].directory = true;
}

CallResult FakePlatform::CreateFolder(const std::string& path) {
  // An existing folder counts as success, while a file of that name fails.
  if (const File* f = FindFile(path)) return {f->directory, f->directory ? 0 : kAlreadyExists};
  const File* parent = FindFile(ParentFolder(path));
  // Parents are not created on the way; the caller has to make them from the top down.
  if (parent == nullptr || !parent->directory) return {false, kPathNotFound};
  AddFolder(path);
  return {true, 0};
}

CallResult FakePlatform::WriteNewFile(const std::string& path, const std::string& content) {
  // This call has an error field of its own and does not ask NextChangeFails.
  if (writeNewFileError != 0) return {false, writeNewFileError};
  if (FindFile(path)) return {false, kFileExists};
  const File* parent = FindFile(ParentFolder(path));
  if (parent == nullptr || !parent->directory) return {false, kPathNotFound};
  AddFile(path, content);
  return {true, 0};
}

// Moves the file at `from` to `to`, over what was there.
void FakePlatform::Move(const std::string& from, const std::string& to) {
  // The file at from must exist. The entry is taken out before both keys are erased, so it
  // survives even when they are the same; pointers the caller got from FindFile are dangling
  // afterwards.
  File moved = std::move(*FindFile(from));
  disk.erase(Key(from));
  disk.erase(Key(to));
  moved.path = to;
  disk[Key(to)] = std::move(moved);
}

CallResult FakePlatform::CopyNew(const std::string& from, const std::string& to) {
  if (NextChangeFails()) return {false, failError};
  const File* source = FindFile(from);
  if (!source) return {false, kFileNotFound};
  if (FindFile(to)) return {false, kAlreadyExists};
  // Takes over the whole entry, with its flags, read error and write time.
  File copy = *source;
  copy.path = to;
  disk[Key(to)] = std::move(copy);
  return {true, 0};
}

CallResult FakePlatform::RenameFile(const std::string& from, const std::string& to) {
  if (NextChangeFails()) return {false, failError};
  const File* source = FindFile(from);
  if (!source) return {false, kFileNotFound};
  // Any read error on the source counts as the file being held, and is reported as a sharing
  // violation whatever its own code.
  if (source->readError != 0) return {false, kWin32SharingViolation};
  if (FindFile(to)) return {false, kAlreadyExists};
  Move(from, to);
  return {true, 0};
}

CallResult FakePlatform::MoveFileOver(const std::string& from, const std::string& to) {
  if (NextChangeFails()) return {false, failError};
  const File* source = FindFile(from);
  if (!source) return {false, kFileNotFound};
  if (source->readError != 0) return {false, kWin32SharingViolation};
  if (const File* old = FindFile(to)) {
    // An unreadable target reports its own error, unlike the source; a read-only file or a folder
    // is not replaced.
    if (old->readError != 0) return {false, old->readError};
    if (old->readOnly || old->directory) return {false, kAccessDenied};
  }
  Move(from, to);
  return {true, 0};
}

CallResult FakePlatform::RemoveFile(const std::string& path) {
  if (NextChangeFails()) return {false, failError};
  const File* f = FindFile(path);
  if (!f) return {false, kFileNotFound};
  if (f->readError != 0) return {false, f->readError};
  disk.erase(Key(path));
  return {true, 0};
}

CallResult FakePlatform::ProbeWritable(const std::string& folder) {
  // The probe counts as a change, so a failure set for changes can strike here too.
  if (NextChangeFails()) return {false, failError};
  return IsDirectory(folder) ? CallResult{true, 0} : CallResult{false, kFileNotFound};
}

std::vector<FolderFile> FakePlatform::FilesIn(const std::string& folder) {
  std::vector<FolderFile> names;
  // The folder must be given with its closing backslash. Without it, the backslash in front of
  // each file name would make the search below take the files for those of a subfolder.
  const std::string prefix = Key(folder);
  for (const auto& [key, file] : disk) {
    if (file.directory || key.rfind(prefix, 0) != 0) continue;
    if (key.find('\\', prefix.size()) != std::string::npos) continue;
    // A file put in the table without its path shows as its key.
    names.push_back(
        {(file.path.empty() ? key : file.path).substr(prefix.size()), file.content.size()});
  }
  return names;
}

std::string FakePlatform::AnsiToUtf8(const std::string& text) {
  const CodePage cp = AnsiCodePage();
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (cp.CharLength(text, i) == 2) {
      // A double-byte character becomes a private-use code point that carries its two bytes: 0x95
      // 0x5C gives U+F955C. It is not the real character, but Utf8ToAnsi gets the same bytes back.
      AppendUtf8(out, 0xF0000u + (byte << 8) + static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      AppendUtf8(out, byte);
      ++i;
    }
  }
  return out;
}

std::string FakePlatform::Utf8ToAnsi(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const uint32_t c = NextUtf8(text, i);
    if (c < 0x100) {
      out += static_cast<char>(c);
    } else if (c >= 0xF0000 && c <= 0xFFFFF) {
      // Undoes the packing of AnsiToUtf8: U+F955C gives 0x95, then 0x5C. Other code points above
      // 0xFF become "?".
      out += static_cast<char>((c >> 8) & 0xFF);
      out += static_cast<char>(c & 0xFF);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace quillmere
