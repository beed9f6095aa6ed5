// How the user is told. With someone at the desktop, by message boxes, as
// always. Unattended (the program's window station is not interactive, as for
// services and scheduled tasks, or QUILLMERE_UNATTENDED is a non-zero number)
// no box is ever shown: a dialog counts as answered with OK, the clipboard is
// left alone, and the text of every box is written as lines to the standard
// error the program started with and, once the link has one, to the log.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace quillmere {

class UnattendedInterface : public UserInterface {
 public:
  // Reads the variable and takes note of standard error; the desktop is asked
  // about when the first box is due, so that a run that shows nothing never
  // loads the user interface. `os` is the system as it is, its own user
  // interface included.
  explicit UnattendedInterface(const Platform& os);

  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  bool SetClipboardText(const std::string& text) override;
  bool InteractiveDesktop() override { return os_.ui.InteractiveDesktop(); }
  // A report that must not hold the link up: its lines when nobody watches;
  // with someone at the desktop nothing (a box would wait for an answer),
  // and the record of the link tells it.
  void Notice(const std::string& text);
  // The log, once open, also receives the lines written before it was.
  void LogOpened(Handle log) override;
  void LogClosed() override { log_ = 0; }

 private:
  bool Unattended();
  void Write(const std::string& lines);
  void AppendToLog(const std::string& lines);  // on a line of its own

  const Platform os_;
  std::optional<bool> unattended_;  // decided once
  Handle stdError_;
  Handle log_ = 0;
  std::string beforeLog_;  // lines written before the log was open
};

// The text of a box as lines for a build log: each of its lines that is not
// blank, behind the program's name, with CR LF line ends.
std::string ReportLines(const std::string& text);

}  // namespace quillmere
