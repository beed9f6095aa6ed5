// A Platform that hands every call on to another one: the base of platforms
// that change only a few of its answers.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quillmere {

// Answers calls by making the same call on another platform and handing back its result, with
// arguments passed through unchanged. The one thing it holds is a reference to that platform, so
// nothing is cached and two calls in a row both reach it. A derived class overrides the calls it
// wants to change and leaves the rest to go through. Such an override is seen by callers of the
// wrapper alone: when the inner platform calls its own methods, it does not come back through
// here.
class ForwardingPlatform : public Platform {
 public:
  // An argument whose static type is already ForwardingPlatform, or derives from it, matches the
  // copy constructor better than this one: the new object then shares that one's inner platform
  // and bypasses its overrides. To stack wrappers, pass the inner one as a Platform&.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  std::string RawCommandLine() override { return inner_.RawCommandLine(); }
  std::string ExecutablePath() override { return inner_.ExecutablePath(); }
  std::optional<std::string> CurrentDirectory() override { return inner_.CurrentDirectory(); }
  bool CommandLineTailIsExact() override { return inner_.CommandLineTailIsExact(); }
  // TickCount and Sleep go to the same inner clock. A derived class that replaces one usually
  // needs the other too, or a wait loop may pause on one clock and measure on another.
  uint32_t TickCount() override { return inner_.TickCount(); }
  void Sleep(uint32_t ms) override { inner_.Sleep(ms); }
  bool OrdinaryFileExists(const std::string& path) override {
    return inner_.OrdinaryFileExists(path);
  }
  std::string ProfileString(const std::string& section, const std::string& key,
                            const std::string& file) override {
    return inner_.ProfileString(section, key, file);
  }
  // `error` is the caller's own variable, passed on by reference, so whatever the inner call
  // stores there reaches the caller directly.
  std::optional<std::string> FullPathName(const std::string& path, uint32_t& error) override {
    return inner_.FullPathName(path, error);
  }
  CodePage AnsiCodePage() override { return inner_.AnsiCodePage(); }
  FileContent ReadWholeFile(const std::string& path) override { return inner_.ReadWholeFile(path); }
  // Forwarded to its own counterpart, not built on ReadWholeFile above: an override that changes
  // file contents must cover both reads to be consistent.
  FileContent ReadWholeFileAskingWriters(const std::string& path) override {
    return inner_.ReadWholeFileAskingWriters(path);
  }
  std::optional<std::string> CreatePrivateCopy(const std::string& bytes) override {
    return inner_.CreatePrivateCopy(bytes);
  }
  void RemoveFile(const std::string& path) override { inner_.RemoveFile(path); }
  // The names come back in one string separated by NULs, so an override must work with its length
  // and not treat it as a C string.
  std::string ProfileKeyNames(const std::string& section, const std::string& file,
                              uint32_t capacity) override {
    return inner_.ProfileKeyNames(section, file, capacity);
  }
  VersionStrings FileVersion(const std::string& path) override { return inner_.FileVersion(path); }
  std::optional<std::string> FindProgram(const std::string& name) override {
    return inner_.FindProgram(name);
  }
  std::string ExpandEnvironment(const std::string& text) override {
    return inner_.ExpandEnvironment(text);
  }
  std::string SystemMessage(uint32_t code) override { return inner_.SystemMessage(code); }
  void SetEnvironment(const std::string& name, const std::string& value) override {
    inner_.SetEnvironment(name, value);
  }
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
    return inner_.MessageBox(text, caption, style);
  }
  bool SetClipboardText(const std::string& text) override { return inner_.SetClipboardText(text); }
  bool InteractiveDesktop() override { return inner_.InteractiveDesktop(); }
  // The handle belongs to the inner platform. A derived class that gives out handles of its own
  // must also override the calls that take one, such as SeekToEnd, WriteText and CloseHandle, or
  // its handles end up at a platform that did not make them.
  HandleResult CreateLogFile(const std::string& path) override {
    return inner_.CreateLogFile(path);
  }
  uint64_t SeekToEnd(Handle file) override { return inner_.SeekToEnd(file); }
  FileTail ReadFileTail(const std::string& path, uint64_t from, size_t maxBytes) override {
    return inner_.ReadFileTail(path, from, maxBytes);
  }
  HandleResult DuplicateInheritable(Handle handle) override {
    return inner_.DuplicateInheritable(handle);
  }
  CallResult SetStdOutput(Handle handle) override { return inner_.SetStdOutput(handle); }
  CallResult SetStdError(Handle handle) override { return inner_.SetStdError(handle); }
  Handle StdInput() override { return inner_.StdInput(); }
  std::optional<StdHandles> CallersStdHandles() override { return inner_.CallersStdHandles(); }
  StartedProcess StartProcess(const ProcessStart& start) override {
    return inner_.StartProcess(start);
  }
  ProcessWait WaitForProcess(Handle process, int32_t timeoutMs) override {
    return inner_.WaitForProcess(process, timeoutMs);
  }
  void LeaveRunning(Handle process) override { inner_.LeaveRunning(process); }
  void EndProcessTree(Handle process) override { inner_.EndProcessTree(process); }
  void CloseHandle(Handle handle) override { inner_.CloseHandle(handle); }
  Handle StdError() override { return inner_.StdError(); }
  CallResult WriteText(Handle file, const std::string& text) override {
    return inner_.WriteText(file, text);
  }
  bool EndsMidLine(Handle file) override { return inner_.EndsMidLine(file); }
  WallTime Now() override { return inner_.Now(); }
  uint32_t ProcessId() override { return inner_.ProcessId(); }
  CallResult CreateFolder(const std::string& path) override { return inner_.CreateFolder(path); }
  CallResult WriteNewFile(const std::string& path, const std::string& content) override {
    return inner_.WriteNewFile(path, content);
  }
  CallResult RenameFile(const std::string& from, const std::string& to) override {
    return inner_.RenameFile(from, to);
  }
  // Stays a single inner call, which keeps the replacement one step; an override made of a removal
  // and a rename would let a reader find no file in between.
  CallResult MoveFileOver(const std::string& from, const std::string& to) override {
    return inner_.MoveFileOver(from, to);
  }
  std::vector<FolderFile> FilesIn(const std::string& folder) override {
    return inner_.FilesIn(folder);
  }
  // Both conversions follow the inner platform's code page, so an override of AnsiCodePage alone
  // leaves them unchanged.
  std::string AnsiToUtf8(const std::string& text) override { return inner_.AnsiToUtf8(text); }
  std::string Utf8ToAnsi(const std::string& text) override { return inner_.Utf8ToAnsi(text); }

 private:
  // Not owned: the inner platform must outlive this object. Being a reference, it cannot be
  // pointed at another platform later.
  Platform& inner_;
};

}  // namespace quillmere
