#include "runner/runner.h"

namespace quillmere {
namespace {

constexpr char kCr = '\r';

// Exit code of a run in which a step failed: the system's code, or 1 when the
// call left none, so that a failed link is never mistaken for a good one.
uint32_t FailureExitCode(uint32_t error) { return error != 0 ? error : 1; }

// Reports a failed operating-system step and records the failure as the outcome.
void FailStep(Globals& g, Platform& os, std::string_view sContext, uint32_t error) {
  const auto lCode = static_cast<int32_t>(error);
  ShowError(os, sContext, lCode, SystemErrorText(os, lCode));
  g.ExitCode = FailureExitCode(error);
}

// Opens the log for appending and makes it the tool's standard output, with an
// inheritable duplicate as standard error. False when a step failed (reported).
bool RedirectToLog(Globals& g, Platform& os) {
  const HandleResult log = os.CreateLogFile(g.OutFile);
  g.OutHandle = log.handle;
  if (log.handle == 0) {
    FailStep(g, os, " creating output file '" + g.OutFile + "'", log.error);
    return false;
  }
  os.SeekToEnd(g.OutHandle);
  const HandleResult duplicate = os.DuplicateInheritable(g.OutHandle);
  g.ErrHandle = duplicate.handle;
  if (duplicate.handle == 0) {
    FailStep(g, os, " creating output duplicate handle", duplicate.error);
    return false;
  }
  if (const CallResult r = os.SetStdOutput(g.OutHandle); !r.ok) {
    FailStep(g, os, " redirecting stdout", r.error);
    return false;
  }
  if (const CallResult r = os.SetStdError(g.ErrHandle); !r.ok) {
    FailStep(g, os, " redirecting stderr", r.error);
    return false;
  }
  return true;
}

ProcessStart LinkerStart(const Globals& g, Platform& os, const std::string& sCmdLine) {
  ProcessStart start;
  start.application = g.Linker;
  start.commandLine = LinkerCommandLine(g.Linker, sCmdLine);
  start.consoleTitle = std::string("Linker run by ") + kAppTitle;
  start.useStdHandles = g.Redirect;
  start.stdInput = os.StdInput();
  start.stdOutput = g.OutHandle;
  start.stdError = g.ErrHandle;
  return start;
}

// One wait with the time limit. A linker that runs too long is left running:
// its own copies of the log handles stay open until it ends.
void WaitForLinker(Globals& g, Platform& os, Handle process) {
  const ProcessWait wait = os.WaitForProcess(process, g.LinkerTimeout);
  os.CloseHandle(process);
  const std::string context = " executing Linker '" + g.Linker + "'";
  switch (wait.outcome) {
    case ProcessWait::Outcome::kExited:
      g.ExitCode = wait.exitCode;
      return;
    case ProcessWait::Outcome::kTimedOut:
      g.PendingError = {kErrLinkerTimeout, {}, "Linker process '" + g.Linker + "' timed out."};
      g.ExitCode = kWin32Timeout;
      ShowError(os, context, g.PendingError.number, g.PendingError.description);
      return;
    case ProcessWait::Outcome::kFailed:
      FailStep(g, os, context, wait.error);
      return;
  }
}

// The longest command line the system starts a process with (32767
// characters, the terminating NUL included).
constexpr size_t kMaxCommandLine = 32766;
constexpr uint32_t kWin32FilenameExcedRange = 206;

// A line beyond the limit is refused here with its length, rather than left
// to a launch failure whose system text does not say what went wrong.
bool CommandLineFits(Globals& g, Platform& os, const ProcessStart& start) {
  if (start.commandLine.size() <= kMaxCommandLine) return true;
  ShowError(os, " launching '" + g.Linker + "'", kWin32FilenameExcedRange,
            "The linker command line is " + std::to_string(start.commandLine.size()) +
                " characters long; the system accepts at most " + std::to_string(kMaxCommandLine) +
                ".");
  g.ExitCode = kWin32FilenameExcedRange;
  return false;
}

void LaunchAndWait(Globals& g, Platform& os, const std::string& sCmdLine) {
  const ProcessStart start = LinkerStart(g, os, sCmdLine);
  if (!CommandLineFits(g, os, start)) return;
  const HandleResult process = os.StartProcess(start);
  if (process.handle == 0) {
    FailStep(g, os, " launching '" + g.Linker + "'", process.error);
    return;
  }
  g.PendingError = {};
  WaitForLinker(g, os, process.handle);
}

std::string Hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) hex[i] = kDigits[value & 0xF];
  return hex;
}

}  // namespace

void RunLinker(Globals& g, Platform& os, const std::string& sCmdLine) {
  if (g.Linker.empty()) {
    g.ExitCode = 1;  // nothing to run is no successful link
    return;
  }
  if (!g.Redirect || RedirectToLog(g, os)) LaunchAndWait(g, os, sCmdLine);
  if (g.ErrHandle != 0) os.CloseHandle(g.ErrHandle);
  if (g.OutHandle != 0) os.CloseHandle(g.OutHandle);
}

std::string LinkerCommandLine(const std::string& linker, const std::string& sCmdLine) {
  return '"' + linker + "\" " + sCmdLine;
}

std::string ErrorMessage(std::string_view sContext, int32_t lCode, std::string_view sText) {
  std::string message = "Error";
  message += sContext;
  message += ':';
  message += kCr;
  if (lCode == 0) return message;
  message += kCr;
  if (lCode >= 0 && lCode <= 99999) {
    message += std::to_string(lCode);
  } else {
    message += " = &H" + Hex8(static_cast<uint32_t>(lCode));
  }
  message += " - ";
  message += sText;
  return message;
}

void ShowError(Platform& os, std::string_view sContext, int32_t lCode, std::string_view sText) {
  os.MessageBox(ErrorMessage(sContext, lCode, sText), std::string(kAppTitle) + ": Error",
                kMbOk | kMbIconExclamation);
}

std::string SystemErrorText(Platform& os, int32_t lCode) {
  return os.SystemMessage(static_cast<uint32_t>(lCode));
}

}  // namespace quillmere
