#include "runner/runner.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/product.h"

namespace quillmere {
namespace {

constexpr char kCr = '\r';

// How often a link looks again at a log that another program holds.
constexpr uint32_t kLogPollMs = 20;
constexpr uint32_t kWin32LockViolation = 33;  // ERROR_LOCK_VIOLATION

// Exit code of a run in which a step failed: the system's code, or 1 when the
// call left none, so that a failed link is never mistaken for a good one.
uint32_t FailureExitCode(uint32_t error) { return error != 0 ? error : 1; }

// The last kTailLines lines of `text`, without their line ends. `cut`: the
// text is the end of a longer one, so its first line is left out (when more
// than it is there), as it may be part of one.
std::vector<std::string> LastLines(std::string_view text, bool cut) {
  if (cut) {
    if (const size_t end = text.find('\n'); end != std::string_view::npos && end + 1 < text.size())
      text.remove_prefix(end + 1);
  }
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (lines.size() > kTailLines) lines.erase(lines.begin(), lines.end() - kTailLines);
  return lines;
}

// A failed step of the link's run, reported with the system's text for
// `error`, and where `source` was set.
LinkResult FailedStep(Platform& os, std::string_view context, uint32_t error,
                      const std::optional<ValueSource>& source) {
  return {FailureExitCode(error), LinkOutcome::kFailed,
          ShowError(os, context, static_cast<int32_t>(error), os.locale.SystemMessage(error),
                    WhereToLook(source))};
}

// The log opened for appending, made the program's standard output, with an
// inheritable duplicate as standard error. Both handles are closed when it ends.
class LogRedirection {
 public:
  explicit LogRedirection(Platform& os) : os_(os) {}
  ~LogRedirection() {
    if (error_ != 0) os_.processes.CloseHandle(error_);
    if (output_ == 0) return;
    os_.ui.LogClosed();
    os_.processes.CloseHandle(output_);
  }
  LogRedirection(const LogRedirection&) = delete;
  LogRedirection& operator=(const LogRedirection&) = delete;

  // None when the log is in place, else the failed step (reported), whose
  // report names `source`, where the log was set.
  std::optional<LinkResult> Open(const std::string& path, int32_t timeoutMs,
                                 const std::optional<ValueSource>& source) {
    const Result<Handle> log = OpenWaiting(path, timeoutMs);
    path_ = path;
    output_ = log.value;
    if (!log.ok) return FailedStep(os_, " creating output file '" + path + "'", log.error, source);
    os_.ui.LogOpened(output_);
    start_ = os_.processes.SeekToEnd(output_);
    const Result<Handle> duplicate = os_.processes.DuplicateInheritable(output_);
    error_ = duplicate.value;
    if (!duplicate.ok)
      return FailedStep(os_, " creating output duplicate handle", duplicate.error, source);
    if (const CallResult r = os_.processes.SetStdOutput(output_); !r.ok)
      return FailedStep(os_, " redirecting stdout", r.error, source);
    if (const CallResult r = os_.processes.SetStdError(error_); !r.ok)
      return FailedStep(os_, " redirecting stderr", r.error, source);
    return std::nullopt;
  }
  Handle Output() const { return output_; }
  Handle Error() const { return error_; }

  // The last lines written to the log since it was opened.
  std::vector<std::string> Tail() const {
    const FileTail tail = os_.files.ReadFileTail(path_, start_, kTailBytes);
    return LastLines(tail.bytes, tail.cut);
  }

 private:
  // A log held by another program, most often the link of another project
  // that shares it, is waited for within the time limit, so that parallel
  // links take turns on it and each link's output stays whole.
  Result<Handle> OpenWaiting(const std::string& path, int32_t timeoutMs) {
    const uint32_t start = os_.clock.TickCount();
    for (;;) {
      const Result<Handle> log = os_.processes.CreateLogFile(path);
      const bool held = log.error == kWin32SharingViolation || log.error == kWin32LockViolation;
      if (log.ok || !held) return log;
      const int64_t waited = static_cast<uint32_t>(os_.clock.TickCount() - start);
      if (waited + kLogPollMs > static_cast<int64_t>(timeoutMs)) return log;
      os_.clock.Sleep(kLogPollMs);
    }
  }

  Platform& os_;
  Handle output_ = 0;
  Handle error_ = 0;
  std::string path_;
  uint64_t start_ = 0;  // where this link's output begins
};

// How the link starts a program: the linker, or a command after it. Without
// a log it writes where the caller reads this program's output, as it would
// run alone; to a console of its own when there is none.
ProcessStart StartOf(Platform& os, std::string application, std::string commandLine,
                     std::string title, const LogRedirection* log) {
  ProcessStart start;
  start.application = std::move(application);
  start.commandLine = std::move(commandLine);
  start.consoleTitle = std::move(title);
  start.stdHandles = log ? StdHandles{os.processes.StdInput(), log->Output(), log->Error()}
                         : os.processes.CallersStdHandles();
  return start;
}

ProcessStart LinkerStart(Platform& os, const LinkRequest& request, const LogRedirection* log) {
  ProcessStart start =
      StartOf(os, request.linker, LinkerCommandLine(request.linker, request.commandLine),
              std::string("Linker run by ") + kAppTitle, log);
  start.receivedTail = request.lineAsReceived;
  return start;
}

LinkResult LinkFailed(uint32_t exitCode) { return {exitCode, LinkOutcome::kFailed}; }

LinkResult TimedOut(Platform& os, const LinkRequest& request, std::string_view context,
                    uint32_t processId) {
  const std::string text = "Linker process '" + request.linker +
                           "' timed out. It is left running, process id " +
                           std::to_string(processId) + ".";
  const std::string lastLine = "The linker took longer than LinkerTimeout (" +
                               std::to_string(request.timeoutMs) + " ms). " +
                               WhereToLook(request.sources.timeout);
  return {kWin32Timeout, LinkOutcome::kTimedOut,
          ShowError(os, context, kErrLinkerTimeout, text, lastLine)};
}

// How the wait ended, reported when it was no exit, or a crash.
LinkResult Ended(Platform& os, const LinkRequest& request, const ProcessWait& wait,
                 uint32_t processId) {
  const std::string context = " executing Linker '" + request.linker + "'";
  switch (wait.outcome) {
    case ProcessWait::Outcome::kExited:
      if (const char* crash = CrashName(wait.exitCode)) {
        return {wait.exitCode, LinkOutcome::kLinkerFailed,
                ShowError(os, context, static_cast<int32_t>(wait.exitCode),
                          std::string("The linker crashed (") + crash +
                              "), so the link fails with the crash's code.",
                          WhereToLook(std::nullopt))};
      }
      return {wait.exitCode,
              wait.exitCode == 0 ? LinkOutcome::kLinked : LinkOutcome::kLinkerFailed};
    case ProcessWait::Outcome::kTimedOut:
      return TimedOut(os, request, context, processId);
    case ProcessWait::Outcome::kFailed:
      break;
  }
  return FailedStep(os, context, wait.error, std::nullopt);
}

// One wait with the time limit. Only while it lasts does ending this program
// end the linker and what it started: once it is over, what is still running
// (a linker that runs too long, a server it started for later links) goes on
// as if started on its own. A linker left running by the time-out keeps its
// copies of the log handles until it ends; the report says which process it
// is. The tail of the log is read before a report can land there too.
LinkResult WaitForLinker(Platform& os, const LinkRequest& request, const Process& linker,
                         const LogRedirection* log) {
  const ProcessWait wait = os.processes.WaitForProcess(linker.handle, request.timeoutMs);
  os.processes.LeaveRunning(linker.handle);
  os.processes.CloseHandle(linker.handle);
  std::optional<std::vector<std::string>> tail;
  if (log) tail = log->Tail();
  LinkResult result = Ended(os, request, wait, linker.id);
  result.outputTail = std::move(tail);
  return result;
}

LinkResult LaunchAndWait(Platform& os, const LinkRequest& request, const LogRedirection* log) {
  const ProcessStart start = LinkerStart(os, request, log);
  const Result<Process> started = os.processes.StartProcess(start);
  if (!started.ok)
    return FailedStep(os, " launching '" + request.linker + "'", started.error,
                      request.sources.linker);
  return WaitForLinker(os, request, started.value, log);
}

LinkResult CommandFailed(uint32_t exitCode, std::string report) {
  return {exitCode, LinkOutcome::kCommandFailed, std::move(report)};
}

// One command, with its report when it fails; `run` gets how long it ran,
// up to its report. What it leaves running once it has ended goes on, as
// what the linker leaves does; a command past the time limit is ended, with
// what it started.
LinkResult RunCommand(Platform& os, const Command& command, int32_t timeoutMs,
                      const LogRedirection* log, CommandRun& run) {
  const uint32_t start = os.clock.TickCount();
  const auto ended = [&] { run.milliseconds = os.clock.TickCount() - start; };
  const ValueSource& entry = command.source;
  const std::string context = " after the link, in [" + entry.section + "] " + entry.key;
  const std::string lastLine =
      WhereToLook(entry.line > 0 ? std::optional<ValueSource>(entry) : std::nullopt);
  const auto failed = [&](uint32_t exitCode, uint32_t code, const std::string& text) {
    ended();
    return CommandFailed(exitCode,
                         ShowError(os, context, static_cast<int32_t>(code), text, lastLine));
  };
  const std::string quoted = "The command '" + command.commandLine + "'";
  if (command.program.empty()) {
    return failed(kWin32FileNotFound, kWin32FileNotFound,
                  "The program of the command '" + command.commandLine +
                      "' is found nowhere, so the link fails. Name it with its full path, or put "
                      "its folder on the PATH.");
  }
  const Result<Process> started = os.processes.StartProcess(StartOf(
      os, command.program, command.commandLine, std::string("Command run by ") + kAppTitle, log));
  if (!started.ok) {
    return failed(FailureExitCode(started.error), started.error,
                  os.locale.SystemMessage(started.error) + quoted +
                      " could not be started, so the link fails. Check that " + command.program +
                      " runs on its own.");
  }
  const Process& process = started.value;
  const ProcessWait wait = os.processes.WaitForProcess(process.handle, timeoutMs);
  if (wait.outcome == ProcessWait::Outcome::kTimedOut) {
    os.processes.EndProcessTree(process.handle);
  } else {
    os.processes.LeaveRunning(process.handle);
  }
  os.processes.CloseHandle(process.handle);
  switch (wait.outcome) {
    case ProcessWait::Outcome::kExited:
      if (wait.exitCode == 0) {
        ended();
        return {0, LinkOutcome::kLinked};
      }
      if (const char* crash = CrashName(wait.exitCode)) {
        return failed(wait.exitCode, wait.exitCode,
                      quoted + " crashed (" + crash +
                          "), so the link fails with the crash's code. Mend the command, or take "
                          "it out of [" +
                          entry.section + "].");
      }
      return failed(wait.exitCode, wait.exitCode,
                    quoted + " ended with exit code " + std::to_string(wait.exitCode) +
                        ", so the link fails with it. Mend the command, or take it out of [" +
                        entry.section + "].");
    case ProcessWait::Outcome::kTimedOut: {
      LinkResult timedOut = failed(
          kWin32Timeout, kWin32Timeout,
          quoted + " ran longer than LinkerTimeout (" + std::to_string(timeoutMs) +
              " ms) and was ended, with what it started, so the link fails. Give it more time "
              "with LinkerTimeout in [Options], or mend the command.");
      timedOut.outcome = LinkOutcome::kTimedOut;
      return timedOut;
    }
    case ProcessWait::Outcome::kFailed:
      break;
  }
  return failed(FailureExitCode(wait.error), wait.error, os.locale.SystemMessage(wait.error));
}

std::string Hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) hex[i] = kDigits[value & 0xF];
  return hex;
}

}  // namespace

const char* CrashName(uint32_t exitCode) {
  static constexpr struct {
    uint32_t code;
    const char* name;
  } kCrashes[] = {
      {0x80000003, "a breakpoint"},
      {0xC0000005, "an access violation"},
      {0xC000001D, "an illegal instruction"},
      {0xC000008C, "an array bound exceeded"},
      {0xC000008D, "a floating-point error"},
      {0xC000008E, "a floating-point division by zero"},
      {0xC0000090, "an invalid floating-point operation"},
      {0xC0000094, "an integer division by zero"},
      {0xC0000095, "an integer overflow"},
      {0xC0000096, "a privileged instruction"},
      {0xC00000FD, "a stack overflow"},
      {0xC0000374, "a corrupted heap"},
      {0xC0000409, "a stack buffer overrun"},
      {0xE06D7363, "a C++ exception that nothing caught"},
  };
  for (const auto& crash : kCrashes) {
    if (crash.code == exitCode) return crash.name;
  }
  return nullptr;
}

LinkResult RunLinker(Platform& os, const LinkRequest& request) {
  if (request.linker.empty()) return LinkFailed(1);  // nothing to run is no successful link
  if (request.logFile.empty()) return LaunchAndWait(os, request, nullptr);
  LogRedirection log(os);
  if (std::optional<LinkResult> failed =
          log.Open(request.logFile, request.timeoutMs, request.sources.logFile))
    return *failed;
  return LaunchAndWait(os, request, &log);
}

CommandsResult RunCommands(Platform& os, const CommandsRequest& request) {
  CommandsResult out;
  if (request.commands.empty()) return out;
  std::optional<LogRedirection> log;
  if (!request.logFile.empty()) {
    log.emplace(os);
    if (std::optional<LinkResult> failed =
            log->Open(request.logFile, request.timeoutMs, request.logSource)) {
      out.result = *failed;
      return out;
    }
  }
  for (const Command& command : request.commands) {
    const uint32_t start = os.clock.TickCount();
    CommandRun run;
    const LinkResult result =
        RunCommand(os, command, request.timeoutMs, log ? &*log : nullptr, run);
    run.exitCode = result.exitCode;
    run.reportMs = os.clock.TickCount() - start - run.milliseconds;
    out.runs.push_back(run);
    if (result.outcome != LinkOutcome::kLinked) {
      out.result = result;
      break;
    }
  }
  return out;
}

std::string LinkerCommandLine(const std::string& linker, const std::string& commandLine) {
  return '"' + linker + "\" " + commandLine;
}

std::string ErrorMessage(std::string_view context, int32_t code, std::string_view text) {
  std::string message = "Error";
  message += context;
  message += ':';
  message += kCr;
  if (code == 0) return message;
  message += kCr;
  if (code >= 0 && code <= 99999) {
    message += std::to_string(code);
  } else {
    message += " = &H" + Hex8(static_cast<uint32_t>(code));
  }
  message += " - ";
  message += text;
  return message;
}

std::string WhereToLook(const std::optional<ValueSource>& source) {
  std::string line;
  if (source) {
    line = source->key + "= in [" + source->section + "] is set in line " +
           std::to_string(source->line) + " of " + source->file + ". ";
  }
  return line + kAppTitle + "Tool check --last tells more.";
}

// A text of the system ends in a line end of its own.
std::string FailureReport(std::string_view context, int32_t code, std::string_view text,
                          std::string_view lastLine) {
  std::string report = ErrorMessage(context, code, text);
  if (lastLine.empty()) return report;
  if (report.back() != kCr && report.back() != '\n') report += kCr;
  report += lastLine;
  return report;
}

std::string ShowError(Platform& os, std::string_view context, int32_t code, std::string_view text,
                      std::string_view lastLine) {
  std::string report = FailureReport(context, code, text, lastLine);
  os.ui.MessageBox(report, std::string(kAppTitle) + ": Error", kMbOk | kMbIconExclamation);
  return report;
}

}  // namespace quillmere
