// `preview`: what LINK.EXE would do with a command line up to the launch of
// the real linker, without a dialog, the clipboard or a linker run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "startup/startup.h"
#include "tool/tool_system.h"

namespace quillmere {

struct PreviewReport {
  bool configFound = false;
  std::string infFile;
  std::string linker;
  bool redirect = false;
  std::string outFile;
  int32_t linkerTimeout = 0;
  std::vector<std::string> dialogs;    // captions of the dialogs a link would show, in order
  bool clipboard = false;              // a link would copy the received line to the clipboard
  PassResults passes;                  // the passes that changed the line (it was then rejoined)
  std::string commandLine;             // what the linker receives behind its own path
  std::vector<std::string> arguments;  // what its C runtime reads from it
};

// A Platform that answers like `os`, except that the program seems to be
// `executablePath` started with the arguments `commandLineTail`, and that it
// shows nothing (every box answers OK), copies nothing and starts nothing.
class PreviewPlatform : public Platform {
 public:
  PreviewPlatform(Platform& os, std::string executablePath, std::string commandLineTail)
      : os_(os),
        executablePath_(std::move(executablePath)),
        commandLineTail_(std::move(commandLineTail)) {}

  std::vector<std::string> boxes;  // texts of the message boxes asked for
  std::optional<std::string> clipboard;

  // The whole line as the environment starts LINK.EXE: its quoted path first.
  std::string RawCommandLine() override { return '"' + executablePath_ + "\" " + commandLineTail_; }
  std::string ExecutablePath() override { return executablePath_; }
  std::optional<std::string> CurrentDirectory() override { return os_.CurrentDirectory(); }
  bool OrdinaryFileExists(const std::string& path) override { return os_.OrdinaryFileExists(path); }
  std::string ProfileString(const std::string& section, const std::string& key,
                            const std::string& file) override {
    return os_.ProfileString(section, key, file);
  }
  std::optional<std::string> FullPathName(const std::string& path, uint32_t& error) override {
    return os_.FullPathName(path, error);
  }
  std::string ExpandEnvironment(const std::string& text) override {
    return os_.ExpandEnvironment(text);
  }
  std::string SystemMessage(uint32_t code) override { return os_.SystemMessage(code); }
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  bool SetClipboardText(const std::string& text) override;
  HandleResult CreateLogFile(const std::string& path) override;
  void SeekToEnd(Handle) override {}
  HandleResult DuplicateInheritable(Handle handle) override;
  CallResult SetStdOutput(Handle handle) override;
  CallResult SetStdError(Handle handle) override;
  Handle StdInput() override { return 0; }
  HandleResult StartProcess(const ProcessStart& start) override;
  ProcessWait WaitForProcess(Handle process, int32_t timeoutMs) override;
  void CloseHandle(Handle) override {}

 private:
  Platform& os_;
  std::string executablePath_;
  std::string commandLineTail_;
};

// Runs the start of a link and the configuration step over `sLine` as if
// LINK.EXE lived in `linkerDir` (absolute) and received `sLine` as its
// arguments. Raises AppException when the folder's path
// cannot be formed.
PreviewReport Preview(Platform& os, ToolSystem& sys, const std::string& linkerDir,
                      const std::string& sLine);

// The report as the tool prints it, one item per line.
std::string FormatPreview(const PreviewReport& report);

}  // namespace quillmere
