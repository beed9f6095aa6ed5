#include "runner/runner.h"

#include <optional>
#include <utility>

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

// The log opened for appending, made the program's standard output, with an
// inheritable duplicate as standard error. Both handles are closed when it ends.
class LogRedirection {
 public:
  explicit LogRedirection(Platform& os) : os_(os) {}
  ~LogRedirection() {
    if (error_ != 0) os_.CloseHandle(error_);
    if (output_ != 0) os_.CloseHandle(output_);
  }
  LogRedirection(const LogRedirection&) = delete;
  LogRedirection& operator=(const LogRedirection&) = delete;

  // 0 when the log is in place, else the exit code of the failed step (reported).
  uint32_t Open(const std::string& path, int32_t timeoutMs) {
    const HandleResult log = OpenWaiting(path, timeoutMs);
    output_ = log.handle;
    if (log.handle == 0)
      return ReportFailedStep(os_, " creating output file '" + path + "'", log.error);
    os_.SeekToEnd(output_);
    const HandleResult duplicate = os_.DuplicateInheritable(output_);
    error_ = duplicate.handle;
    if (duplicate.handle == 0) {
      return ReportFailedStep(os_, " creating output duplicate handle", duplicate.error);
    }
    if (const CallResult r = os_.SetStdOutput(output_); !r.ok) {
      return ReportFailedStep(os_, " redirecting stdout", r.error);
    }
    if (const CallResult r = os_.SetStdError(error_); !r.ok) {
      return ReportFailedStep(os_, " redirecting stderr", r.error);
    }
    return 0;
  }
  Handle Output() const { return output_; }
  Handle Error() const { return error_; }

 private:
  // A log held by another program, most often the link of another project
  // that shares it, is waited for within the time limit, so that parallel
  // links take turns on it and each link's output stays whole.
  HandleResult OpenWaiting(const std::string& path, int32_t timeoutMs) {
    const uint32_t start = os_.TickCount();
    for (;;) {
      const HandleResult log = os_.CreateLogFile(path);
      const bool held = log.error == kWin32SharingViolation || log.error == kWin32LockViolation;
      if (log.handle != 0 || !held) return log;
      const int64_t waited = static_cast<uint32_t>(os_.TickCount() - start);
      if (waited + kLogPollMs > static_cast<int64_t>(timeoutMs)) return log;
      os_.Sleep(kLogPollMs);
    }
  }

  Platform& os_;
  Handle output_ = 0;
  Handle error_ = 0;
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
  start.stdHandles =
      log ? StdHandles{os.StdInput(), log->Output(), log->Error()} : os.CallersStdHandles();
  return start;
}

ProcessStart LinkerStart(Platform& os, const LinkRequest& request, const LogRedirection* log) {
  ProcessStart start =
      StartOf(os, request.linker, LinkerCommandLine(request.linker, request.commandLine),
              std::string("Linker run by ") + kAppTitle, log);
  start.receivedTail = request.lineAsReceived;
  return start;
}

LinkResult Failed(uint32_t exitCode) { return {exitCode, LinkOutcome::kFailed}; }

// One wait with the time limit. Only while it lasts does ending this program
// end the linker and what it started: once it is over, what is still running
// (a linker that runs too long, a server it started for later links) goes on
// as if started on its own. A linker left running by the time-out keeps its
// copies of the log handles until it ends; the report says which process it is.
LinkResult WaitForLinker(Platform& os, const LinkRequest& request, const StartedProcess& linker) {
  const ProcessWait wait = os.WaitForProcess(linker.handle, request.timeoutMs);
  os.LeaveRunning(linker.handle);
  os.CloseHandle(linker.handle);
  const std::string context = " executing Linker '" + request.linker + "'";
  switch (wait.outcome) {
    case ProcessWait::Outcome::kExited:
      return {wait.exitCode,
              wait.exitCode == 0 ? LinkOutcome::kLinked : LinkOutcome::kLinkerFailed};
    case ProcessWait::Outcome::kTimedOut:
      ShowError(os, context, kErrLinkerTimeout,
                "Linker process '" + request.linker +
                    "' timed out. It is left running, process id " + std::to_string(linker.id) +
                    ".");
      return {kWin32Timeout, LinkOutcome::kTimedOut};
    case ProcessWait::Outcome::kFailed:
      break;
  }
  return Failed(ReportFailedStep(os, context, wait.error));
}

LinkResult LaunchAndWait(Platform& os, const LinkRequest& request, const LogRedirection* log) {
  const ProcessStart start = LinkerStart(os, request, log);
  os.SetEnvironment(kDepthVariable, "1");
  const StartedProcess process = os.StartProcess(start);
  if (process.handle == 0)
    return Failed(ReportFailedStep(os, " launching '" + request.linker + "'", process.error));
  return WaitForLinker(os, request, process);
}

LinkResult CommandFailed(uint32_t exitCode) { return {exitCode, LinkOutcome::kCommandFailed}; }

constexpr uint32_t kWin32FileNotFound = 2;

// One command, with its report when it fails. What it leaves running once it
// has ended goes on, as what the linker leaves does; a command past the time
// limit is ended, with what it started.
LinkResult RunCommand(Platform& os, const Command& command, int32_t timeoutMs,
                      const LogRedirection* log) {
  const std::string context = " after the link, in " + command.source;
  if (command.program.empty()) {
    ShowError(os, context, static_cast<int32_t>(kWin32FileNotFound),
              "The program of the command '" + command.commandLine +
                  "' is found nowhere, so the link fails. Name it with its full path, or put "
                  "its folder on the PATH.");
    return CommandFailed(kWin32FileNotFound);
  }
  const StartedProcess process = os.StartProcess(StartOf(
      os, command.program, command.commandLine, std::string("Command run by ") + kAppTitle, log));
  if (process.handle == 0) {
    ShowError(os, context, static_cast<int32_t>(process.error),
              os.SystemMessage(process.error) + "The command '" + command.commandLine +
                  "' could not be started, so the link fails. Check that " + command.program +
                  " runs on its own.");
    return CommandFailed(FailureExitCode(process.error));
  }
  const ProcessWait wait = os.WaitForProcess(process.handle, timeoutMs);
  if (wait.outcome == ProcessWait::Outcome::kTimedOut) {
    os.EndProcessTree(process.handle);
  } else {
    os.LeaveRunning(process.handle);
  }
  os.CloseHandle(process.handle);
  switch (wait.outcome) {
    case ProcessWait::Outcome::kExited:
      if (wait.exitCode == 0) return {0, LinkOutcome::kLinked};
      ShowError(os, context, static_cast<int32_t>(wait.exitCode),
                "The command '" + command.commandLine + "' ended with exit code " +
                    std::to_string(wait.exitCode) +
                    ", so the link fails with it. Mend the command, or take it out of "
                    "[AfterLink].");
      return CommandFailed(wait.exitCode);
    case ProcessWait::Outcome::kTimedOut:
      ShowError(os, context, static_cast<int32_t>(kWin32Timeout),
                "The command '" + command.commandLine + "' ran longer than LinkerTimeout (" +
                    std::to_string(timeoutMs) +
                    " ms) and was ended, with what it started, so the link fails. Give it more "
                    "time with LinkerTimeout in [Options], or mend the command.");
      return {kWin32Timeout, LinkOutcome::kTimedOut};
    case ProcessWait::Outcome::kFailed:
      break;
  }
  return CommandFailed(ReportFailedStep(os, context, wait.error));
}

std::string Hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) hex[i] = kDigits[value & 0xF];
  return hex;
}

}  // namespace

LinkResult RunLinker(Platform& os, const LinkRequest& request) {
  if (request.linker.empty()) return Failed(1);  // nothing to run is no successful link
  if (request.logFile.empty()) return LaunchAndWait(os, request, nullptr);
  LogRedirection log(os);
  if (const uint32_t failure = log.Open(request.logFile, request.timeoutMs); failure != 0)
    return Failed(failure);
  return LaunchAndWait(os, request, &log);
}

CommandsResult RunCommands(Platform& os, const CommandsRequest& request) {
  CommandsResult out;
  if (request.commands.empty()) return out;
  std::optional<LogRedirection> log;
  if (!request.logFile.empty()) {
    log.emplace(os);
    if (const uint32_t failure = log->Open(request.logFile, request.timeoutMs); failure != 0) {
      out.result = Failed(failure);
      return out;
    }
  }
  for (const Command& command : request.commands) {
    const uint32_t start = os.TickCount();
    const LinkResult result = RunCommand(os, command, request.timeoutMs, log ? &*log : nullptr);
    out.runs.push_back({result.exitCode, os.TickCount() - start});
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

uint32_t ReportFailedStep(Platform& os, std::string_view context, uint32_t error) {
  ShowError(os, context, static_cast<int32_t>(error), os.SystemMessage(error));
  return FailureExitCode(error);
}

void ShowError(Platform& os, std::string_view context, int32_t code, std::string_view text) {
  os.MessageBox(ErrorMessage(context, code, text), std::string(kAppTitle) + ": Error",
                kMbOk | kMbIconExclamation);
}

}  // namespace quillmere
