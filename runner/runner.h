// The linker runner and the error report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quillmere {

// Where a value of the link was set: a key of Quillmere.inf and its line.
struct ValueSource {
  std::string file;     // the Quillmere.inf
  std::string section;  // "Options", "ReplaceOpt", ...
  std::string key;
  int line = 0;  // from 1
  bool operator==(const ValueSource&) const = default;
};

// Where the settings the runner uses were set; none where the default applies.
struct SettingSources {
  std::optional<ValueSource> linker;
  std::optional<ValueSource> logFile;
  std::optional<ValueSource> timeout;
  bool operator==(const SettingSources&) const = default;
};

// One run of the real linker.
struct LinkRequest {
  std::string linker;       // the path of the real linker
  std::string commandLine;  // what it receives behind its own path
  std::string logFile;      // its output is appended here; empty: not redirected
  int32_t timeoutMs = 0;    // the longest wait; 0 or below: no wait
  // The line is the one the program received, unchanged: the linker gets it
  // exactly as the caller wrote it, also what the ANSI code page cannot hold.
  bool lineAsReceived = false;
  SettingSources sources{};  // named by the reports of failures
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
  LinkResult() = default;
  LinkResult(uint32_t code, LinkOutcome how, std::string report = {})
      : exitCode(code), outcome(how), message(std::move(report)) {}

  uint32_t exitCode = 0;  // what the program ends with
  LinkOutcome outcome = LinkOutcome::kFailed;
  std::string message;  // the report of a failure, as shown; empty when none
  // With a log: the last lines (at most kTailLines, kTailBytes in all) that
  // the linker wrote there, without their line ends.
  std::optional<std::vector<std::string>> outputTail;
  bool operator==(const LinkResult&) const = default;
};

inline constexpr size_t kTailLines = 50;
inline constexpr size_t kTailBytes = 8192;

// Runs the real linker. The exit code is the linker's own, or non-zero when
// the link did not run or did not finish (each such failure is reported in an
// error box). Whether the link may run at all is decided before
// (startup/refusal.h). The linker runs in the link's job, so that a Quillmere
// reached again through it is refused.
LinkResult RunLinker(Platform& os, const LinkRequest& request);

// A command that runs after a successful link.
struct Command {
  std::string program;      // the program it starts, as found; empty: found nowhere
  std::string commandLine;  // the whole line it is started with, its program's name first
  // Names it in a report: the Quillmere.inf, the section, the key and the
  // line (0 where it cannot be told) that hold it.
  ValueSource source;
};

// The commands after a link, each within the time limit, their output where
// the linker's goes.
struct CommandsRequest {
  std::vector<Command> commands;
  std::string logFile;  // empty: not redirected
  int32_t timeoutMs = 0;
  std::optional<ValueSource> logSource;  // where the log was set, for its report
};

// How one command ended: its exit code (or, when it did not run or did not
// end, the code the link ends with), how long it ran, and how long its
// report was open after that (its error box, until it was answered).
struct CommandRun {
  uint32_t exitCode = 0;
  uint32_t milliseconds = 0;
  uint32_t reportMs = 0;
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

// What a process that ended with `exitCode` ran into, when the code is that
// of a crash ("an access violation"); null for any other code.
const char* CrashName(uint32_t exitCode);

// The whole command line the linker is started with: its quoted path, one
// blank, then `commandLine`.
std::string LinkerCommandLine(const std::string& linker, const std::string& commandLine);

// The text of the error report: "Error" + context + ":" + CR, then, for a
// non-zero code, CR, the code and " - " + text.
std::string ErrorMessage(std::string_view context, int32_t code, std::string_view text);
// The line a report of a failed link ends with: where the value at fault was
// set, when a Quillmere.inf set it, and where to learn more.
std::string WhereToLook(const std::optional<ValueSource>& source);
// The error report with `lastLine`, when there is one, on a line of its own.
std::string FailureReport(std::string_view context, int32_t code, std::string_view text,
                          std::string_view lastLine);
// Shows the report in a box; returns its text.
std::string ShowError(Platform& os, std::string_view context, int32_t code, std::string_view text,
                      std::string_view lastLine = {});

}  // namespace quillmere
