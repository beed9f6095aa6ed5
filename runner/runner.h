// The linker runner and the error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillmere {

// One run of the real linker.
struct LinkRequest {
  std::string linker;       // the path of the real linker
  std::string commandLine;  // what it receives behind its own path
  std::string logFile;      // its output is appended here; empty: not redirected
  int32_t timeoutMs = 0;    // the longest wait; 0 or below: no wait
  // The line is the one the program received, unchanged: the linker gets it
  // exactly as the caller wrote it, also what the ANSI code page cannot hold.
  bool lineAsReceived = false;
};

// How a linker run ended.
enum class LinkOutcome {
  kLinked,        // the linker ended with 0
  kLinkerFailed,  // the linker ended with another code
  kTimedOut,      // the linker ran longer than the time limit
  kRefused,       // not started: refused before the run (startup/refusal.h)
  kFailed,        // a step of the run failed: the log, the start, the wait
};

struct LinkResult {
  uint32_t exitCode = 0;  // what the program ends with
  LinkOutcome outcome = LinkOutcome::kFailed;
  bool operator==(const LinkResult&) const = default;
};

// Runs the real linker. The exit code is the linker's own, or non-zero when
// the link did not run or did not finish (each such failure is reported in an
// error box). Whether the link may run at all is decided before
// (startup/refusal.h). The linker's environment marks it as started by a run,
// so that one reached again through it is refused.
LinkResult RunLinker(Platform& os, const LinkRequest& request);

// The whole command line the linker is started with: its quoted path, one
// blank, then `commandLine`.
std::string LinkerCommandLine(const std::string& linker, const std::string& commandLine);

// The text of the error report: "Error" + context + ":" + CR, then, for a
// non-zero code, CR, the code and " - " + text.
std::string ErrorMessage(std::string_view context, int32_t code, std::string_view text);
void ShowError(Platform& os, std::string_view context, int32_t code, std::string_view text);
// Reports a failed operating-system step with the system's text for `error`;
// returns the exit code it gives (never 0).
uint32_t ReportFailedStep(Platform& os, std::string_view context, uint32_t error);

}  // namespace quillmere
