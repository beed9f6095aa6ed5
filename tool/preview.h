// `preview`: what LINK.EXE would do with a command line up to the launch of
// the real linker, without a dialog, the clipboard or a linker run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/tool_system.h"

namespace quillmere {

// The sections of the five passes, in the order they run.
inline constexpr std::array<const char*, 5> kPassSections = {"ReplaceObj", "ReplaceOpt", "Remove",
                                                             "Insert", "Append"};

struct PreviewReport {
  bool configFound = false;
  std::string infFile;
  std::string linker;
  bool redirect = false;
  std::string outFile;
  int32_t linkerTimeout = 0;
  std::vector<std::string> dialogs;  // captions of the dialogs a link would show, in order
  bool clipboard = false;            // a link would copy the received line to the clipboard
  bool rewritten = false;            // at least one pass changed the line: it was rejoined
  // What each pass returned, in the order of kPassSections, when known.
  std::optional<std::array<bool, 5>> passes;
  std::string commandLine;             // what the linker receives behind its own path
  std::vector<std::string> arguments;  // what its C runtime reads from it
};

// A Platform that answers like `os`, except that the program seems to be
// `executablePath` and that it shows nothing, copies nothing and starts nothing.
class PreviewPlatform : public Platform {
 public:
  PreviewPlatform(Platform& os, std::string executablePath)
      : os_(os), executablePath_(std::move(executablePath)) {}

  std::vector<std::string> boxes;  // texts of the message boxes asked for
  std::optional<std::string> clipboard;

  std::string RawCommandLine() override { return os_.RawCommandLine(); }
  std::string ExecutablePath() override { return executablePath_; }
  std::optional<std::string> CurrentDirectory() override { return os_.CurrentDirectory(); }
  bool OrdinaryFileExists(const std::string& path) override { return os_.OrdinaryFileExists(path); }
  std::string ProfileString(const std::string& section, const std::string& key,
                            const std::string& file) override;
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
};

// Runs the start-up and the configuration step over `sLine` as if LINK.EXE
// lived in `linkerDir` (absolute). Raises AppException when the folder's path
// cannot be formed.
PreviewReport Preview(Platform& os, ToolSystem& sys, const std::string& linkerDir,
                      const std::string& sLine);

// The report as the tool prints it, one item per line.
std::string FormatPreview(const PreviewReport& report);

}  // namespace quillmere
