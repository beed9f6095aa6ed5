// The start of a link: from the received command line to what the real
// linker is to be given. Quillmere, its tool's preview, the benchmark and the
// tests all start a link through PlanLink.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "rewrite/passes.h"
#include "runner/runner.h"
#include "startup/exports_step.h"
#include "startup/image_step.h"

namespace quillmere {

// The arguments part of a full command line: without the program's own name
// and the blanks that follow it, quotes and spacing otherwise untouched.
std::string_view CommandLineTail(std::string_view fullCommandLine);

// The three diagnostic dialogs, in the order they may appear.
enum class DialogKind { kReceivedCommandLine, kSettings, kTranslatedCommandLine };

struct Dialog {
  DialogKind kind;
  std::string text;
};

struct LinkPlan {
  std::vector<SearchedPlace> searched;  // where Quillmere.inf was looked for, in order
  std::string configFile;               // the Quillmere.inf found, empty when none
  Settings settings;
  ImageSettings image;      // what is done to the linked image
  ExportsPlan exports;      // the functions a DLL exports, and the .def file written for them
  std::string commandLine;  // what the linker receives behind its own path
  Changes changes;          // of all passes, in order; none without a file or after an early Cancel
  std::vector<Dialog> dialogs;     // shown, in order
  bool copiedToClipboard = false;  // the received line was put on the clipboard
  bool cancelled = false;          // the user pressed Cancel: nothing is linked
  // Set when the Quillmere.inf found cannot be read: the system's code. The
  // link is refused (startup/refusal.h).
  std::optional<uint32_t> configUnreadable;
  // Where the file set the linker, the log and the time limit, and the rule
  // of the first change: what the reports of a failed link name.
  SettingSources sources;
  std::optional<ValueSource> firstRule;
  // How long the Quillmere.inf found was waited for while another program
  // wrote it. Not rested: it was still being written when the wait ran out,
  // and the link reads the last version that looked whole.
  uint32_t configWaitMs = 0;
  bool configRested = true;
  // The image [Image] edits, as it was just before the linker ran; noted by
  // Main.
  ImageBefore imageBefore;

  // The linker run the plan asks for; a log only with Redirect and a log name.
  LinkRequest Request() const;
};

// Plans the link of `received` (the command line behind the program's name)
// for the program in `programDirectory` (with its trailing backslash): finds
// the configuration file, reads its settings, shows the dialogs it asks for
// through `os` and rewrites the line. A file that is found but cannot be
// opened for reading ends the plan there, with `configUnreadable` set.
LinkPlan PlanLink(Platform& os, std::string_view received, const std::string& programDirectory);

// One whole run of the program; returns the exit code the process ends with.
// Whether anyone is there to answer a box is decided here, once. Every run
// leaves its record: a failure that the link did not expect (an exception)
// is reported as every other failure is, by a box or by the unattended
// lines, recorded as a failed link, and ends the process with a code that is
// not success.
uint32_t Main(Platform& os);

// Main, for the entry point: nothing escapes it; what escapes Main (only its
// record's start, out of memory) is reported the same way, without a record.
uint32_t GuardedMain(Platform& os) noexcept;

}  // namespace quillmere
