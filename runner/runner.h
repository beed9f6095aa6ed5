// The linker runner and the error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  kLinked,         // the linker ended with 0
  kLinkerFailed,   // the linker ended with another code
  kTimedOut,       // the linker ran longer than the time limit
  kRefused,        // not started: refused before the run (startup/refusal.h)
  kFailed,         // a step of the run failed: the log, the start, the wait
  kCommandFailed,  // the link went well, and a command after it failed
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

// A command that runs after a successful link.
struct Command {
  std::string program;      // the program it starts, as found; empty: found nowhere
  std::string commandLine;  // the whole line it is started with, its program's name first
  // Names it in a report: its key, the Quillmere.inf and the line that hold it.
  std::string source;
};

// The commands after a link, each within the time limit, their output where
// the linker's goes.
struct CommandsRequest {
  std::vector<Command> commands;
  std::string logFile;  // empty: not redirected
  int32_t timeoutMs = 0;
};

// How one command ended: its exit code (or, when it did not run or did not
// end, the code the link ends with) and how long it took.
struct CommandRun {
  uint32_t exitCode = 0;
  uint32_t milliseconds = 0;
  bool operator==(const CommandRun&) const = default;
};

struct CommandsResult {
  LinkResult result{0, LinkOutcome::kLinked};
  std::vector<CommandRun> runs;  // one per command started or tried, in order
};

// Runs the commands in order, inside the job of the link's linker, until the
// first one that fails: one that is not found, cannot be started, ends with
// another code than 0 (the link then ends with that code) or runs longer than
// the time limit (it is then ended, with what it started). That one is
// reported in an error box that names it, and the later ones do not run.
CommandsResult RunCommands(Platform& os, const CommandsRequest& request);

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
