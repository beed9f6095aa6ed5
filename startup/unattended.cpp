#include "startup/unattended.h"

#include "config/config_file.h"
#include "platform/product.h"

namespace quillmere {
namespace {

bool VariableTurnsItOn(const Platform& os) {
  const std::optional<std::string> setting = EnvironmentVariable(os, kUnattendedVariable);
  int32_t value = 0;
  return setting && ParseWholeNumber(*setting, value) && value != 0;
}

}  // namespace

UnattendedInterface::UnattendedInterface(const Platform& os)
    : os_(os), stdError_(os.processes.StdError()) {
  if (VariableTurnsItOn(os_)) unattended_ = true;
}

bool UnattendedInterface::Unattended() {
  if (!unattended_) unattended_ = !os_.ui.InteractiveDesktop();
  return *unattended_;
}

int UnattendedInterface::MessageBox(const std::string& text, const std::string& caption,
                                    unsigned style) {
  if (!Unattended()) return os_.ui.MessageBox(text, caption, style);
  Write(ReportLines(text));
  return kIdOk;
}

void UnattendedInterface::Notice(const std::string& text) {
  if (Unattended()) Write(ReportLines(text));
}

bool UnattendedInterface::SetClipboardText(const std::string& text) {
  // Unattended, the clipboard may belong to a user at work on the machine.
  return Unattended() || os_.ui.SetClipboardText(text);
}

void UnattendedInterface::LogOpened(Handle log) {
  log_ = log;
  if (!beforeLog_.empty()) {
    AppendToLog(beforeLog_);
    beforeLog_.clear();
  }
}

// The log is written through the handle the linker shares, at its end: after
// the linker has ended, before it starts, or while a linker left running by a
// time-out may be midway through a line of its own, which the report does
// not join.
void UnattendedInterface::AppendToLog(const std::string& lines) {
  os_.processes.SeekToEnd(log_);
  os_.processes.WriteText(log_, os_.processes.EndsMidLine(log_) ? "\r\n" + lines : lines);
}

void UnattendedInterface::Write(const std::string& lines) {
  if (stdError_ != 0) os_.processes.WriteText(stdError_, lines);
  if (log_ != 0) {
    AppendToLog(lines);
  } else {
    beforeLog_ += lines;
  }
}

std::string ReportLines(const std::string& text) {
  std::string lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string::npos)
      lines += std::string(kAppTitle) + ": " + line + "\r\n";
    start = end + 1;
  }
  return lines;
}

}  // namespace quillmere
