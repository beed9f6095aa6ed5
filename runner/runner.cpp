#include "runner/runner.h"

#include <optional>

#include "platform/errors.h"
#include "platform/product.h"

namespace quillmere {
namespace {

constexpr char kCr = '\r';

// The longest command line the system starts a process with (32767
// characters, the terminating NUL included).
constexpr size_t kMaxCommandLine = 32766;
constexpr uint32_t kWin32FilenameExcedRange = 206;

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
  uint32_t Open(const std::string& path) {
    const HandleResult log = os_.CreateLogFile(path);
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
  Platform& os_;
  Handle output_ = 0;
  Handle error_ = 0;
};

ProcessStart LinkerStart(Platform& os, const LinkRequest& request, const LogRedirection* log) {
  ProcessStart start;
  start.application = request.linker;
  start.commandLine = LinkerCommandLine(request.linker, request.commandLine);
  start.consoleTitle = std::string("Linker run by ") + kAppTitle;
  start.useStdHandles = log != nullptr;
  start.stdInput = os.StdInput();
  start.stdOutput = log ? log->Output() : 0;
  start.stdError = log ? log->Error() : 0;
  return start;
}

LinkResult Failed(uint32_t exitCode) { return {exitCode, LinkOutcome::kFailed}; }
LinkResult Refused(uint32_t exitCode) { return {exitCode, LinkOutcome::kRefused}; }

// One wait with the time limit. A linker that runs too long is left running:
// its own copies of the log handles stay open until it ends.
LinkResult WaitForLinker(Platform& os, const LinkRequest& request, Handle process) {
  const ProcessWait wait = os.WaitForProcess(process, request.timeoutMs);
  os.CloseHandle(process);
  const std::string context = " executing Linker '" + request.linker + "'";
  switch (wait.outcome) {
    case ProcessWait::Outcome::kExited:
      return {wait.exitCode,
              wait.exitCode == 0 ? LinkOutcome::kLinked : LinkOutcome::kLinkerFailed};
    case ProcessWait::Outcome::kTimedOut:
      ShowError(os, context, kErrLinkerTimeout,
                "Linker process '" + request.linker + "' timed out.");
      return {kWin32Timeout, LinkOutcome::kTimedOut};
    case ProcessWait::Outcome::kFailed:
      break;
  }
  return Failed(ReportFailedStep(os, context, wait.error));
}

constexpr uint32_t kWin32FileNotFound = 2;
constexpr const char* kPutItBack =
    " Put the real linker back as LINK0.EXE (QuillmereTool install puts it there), or name it "
    "with Linker= in Quillmere.inf.";

// A linker that leads back to this program would start it again and again.
// A copy of it left as the real linker, or named by Linker=, is told by its
// version resource; one started by the linker run of another through some
// other program, by the variable that every run sets for its linker.
std::string StartedBelowAnotherRun(Platform& os) {
  const std::optional<std::string> depth = EnvironmentVariable(os, kDepthVariable);
  if (!depth || depth->empty()) return {};
  return std::string("This ") + kAppTitle + " was started by the linker that another " + kAppTitle +
         " ran, so the linker leads back to " + kAppTitle + ", not to the real linker." +
         kPutItBack;
}

std::string LinkerIsThisProgram(Platform& os, const std::string& linker) {
  if (!IsQuillmere(os.FileVersion(linker))) return {};
  return std::string("The linker to run is ") + kAppTitle + " itself, not the real linker." +
         kPutItBack;
}

LinkResult RefuseLaunch(Platform& os, const std::string& linker, const std::string& reason) {
  ShowError(os, " launching '" + linker + "'", static_cast<int32_t>(kWin32FileNotFound), reason);
  return Refused(kWin32FileNotFound);
}

// A line beyond the limit is refused here with its length, rather than left
// to a launch failure whose system text does not say what went wrong. The
// system counts characters of its wide text: a double-byte character once.
LinkResult LaunchAndWait(Platform& os, const LinkRequest& request, const LogRedirection* log) {
  const ProcessStart start = LinkerStart(os, request, log);
  const std::string context = " launching '" + request.linker + "'";
  const size_t length = os.AnsiCodePage().CharCount(start.commandLine);
  if (length > kMaxCommandLine) {
    ShowError(os, context, kWin32FilenameExcedRange,
              "The linker command line is " + std::to_string(length) +
                  " characters long; the system accepts at most " +
                  std::to_string(kMaxCommandLine) + ".");
    return Refused(kWin32FilenameExcedRange);
  }
  if (const std::string reason = LinkerIsThisProgram(os, request.linker); !reason.empty())
    return RefuseLaunch(os, request.linker, reason);
  os.SetEnvironment(kDepthVariable, "1");
  const HandleResult process = os.StartProcess(start);
  if (process.handle == 0) return Failed(ReportFailedStep(os, context, process.error));
  return WaitForLinker(os, request, process.handle);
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
  // Refused before the log is opened: the log belongs to the run above.
  if (const std::string reason = StartedBelowAnotherRun(os); !reason.empty())
    return RefuseLaunch(os, request.linker, reason);
  if (request.logFile.empty()) return LaunchAndWait(os, request, nullptr);
  LogRedirection log(os);
  if (const uint32_t failure = log.Open(request.logFile); failure != 0) return Failed(failure);
  return LaunchAndWait(os, request, &log);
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
