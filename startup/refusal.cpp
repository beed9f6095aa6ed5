#include "startup/refusal.h"

#include "platform/errors.h"
#include "platform/product.h"
#include "runner/runner.h"
#include "startup/exports_step.h"
#include "startup/image_step.h"

namespace quillmere {
namespace {

// The longest command line the system starts a process with (32767
// characters, the terminating NUL included).
constexpr size_t kMaxCommandLine = 32766;

constexpr const char* kPutItBack =
    " Put the real linker back as LINK0.EXE (QuillmereTool install puts it there), or name it "
    "with Linker= in Quillmere.inf.";

std::string Launching(const LinkPlan& plan) { return " launching '" + plan.settings.linker + "'"; }

// A file that is there but held by another program would read as empty: the
// link would go ahead without the user's rules.
std::optional<Refusal> Unreadable(Platform& os, const LinkPlan& plan) {
  if (!plan.configUnreadable) return std::nullopt;
  const uint32_t error = *plan.configUnreadable;
  return Refusal{" reading configuration file '" + plan.configFile + "'", error,
                 os.locale.SystemMessage(error)};
}

// A linker that leads back to this program would start it again and again.
// A copy of it left as the real linker, or named by Linker=, is told by its
// version resource; one started inside the link of another through some
// other program, by the job of that link, which no environment can hide.
std::optional<Refusal> BelowAnotherRun(Platform& os, const LinkPlan& plan) {
  if (!os.processes.InsideAnotherLink()) return std::nullopt;
  return Refusal{Launching(plan), kWin32FileNotFound,
                 std::string("This ") + kAppTitle + " was started inside the link that another " +
                     kAppTitle +
                     " runs (by its linker, or by a command of its [AfterLink]), so it does not "
                     "link: a chain of links would start links without end. If the linker leads "
                     "back to " +
                     kAppTitle + ", put the real linker back as LINK0.EXE (" + kAppTitle +
                     "Tool install puts it there), or name it with Linker= in Quillmere.inf; if a "
                     "command after the link starts a link, take that out of it.",
                 plan.sources.linker};
}

std::optional<Refusal> LinkerIsThisProgram(Platform& os, const LinkPlan& plan) {
  if (!IsQuillmere(os.files.FileVersion(plan.settings.linker))) return std::nullopt;
  return Refusal{Launching(plan), kWin32FileNotFound,
                 std::string("The linker to run is ") + kAppTitle +
                     " itself, not the real linker." + kPutItBack,
                 plan.sources.linker};
}

// The log is opened for appending before the linker runs: one that is a
// program would take the linker's output into it.
std::optional<Refusal> LogIsAProgram(Platform& os, const LinkPlan& plan) {
  const std::string log = plan.Request().logFile;
  if (log.empty()) return std::nullopt;
  const std::string why = LogIntoProgram(os, log, plan.settings.linker);
  if (why.empty()) return std::nullopt;
  return Refusal{" opening the log '" + log + "'", kWin32AccessDenied,
                 "The log (OutFile) " + why +
                     ": the linker's output appended to it would break that program, so the link "
                     "does not run and the file is left as it was. Name a log of its own in "
                     "Quillmere.inf, such as OutFile=Link.log.",
                 plan.sources.logFile};
}

// The line as received reaches the linker exactly; a rewritten one is made of
// the ANSI text, in which such characters have become look-alikes.
std::optional<Refusal> LookAlikeNames(Platform& os, const LinkPlan& plan) {
  if (plan.changes.empty() || os.processes.CommandLineTailIsExact()) return std::nullopt;
  return Refusal{Launching(plan), kWin32NoUnicodeTranslation,
                 "The command line holds characters that this system's ANSI code page cannot "
                 "hold, and the rules of " +
                     plan.configFile +
                     " would rewrite it: the linker would get look-alike names in their place. "
                     "Rename those files, or link without rules that change this line (it then "
                     "reaches the linker exactly as received).",
                 plan.firstRule};
}

// A line beyond the limit is refused with its length, rather than left to a
// launch failure whose system text does not say what went wrong. The system
// counts characters of its wide text: a double-byte character once.
std::optional<Refusal> TooLong(Platform& os, const LinkPlan& plan) {
  const size_t length =
      os.locale.AnsiCodePage().CharCount(LinkerCommandLine(plan.settings.linker, plan.commandLine));
  if (length <= kMaxCommandLine) return std::nullopt;
  return Refusal{Launching(plan), kWin32FilenameExcedRange,
                 "The linker command line is " + std::to_string(length) +
                     " characters long; the system accepts at most " +
                     std::to_string(kMaxCommandLine) + "."};
}

}  // namespace

std::optional<Refusal> RefusalOf(Platform& os, const LinkPlan& plan) {
  for (auto check : {Unreadable, BelowAnotherRun, LinkerIsThisProgram, LogIsAProgram,
                     LookAlikeNames, TooLong, ImageRefusal, ExportsRefusal}) {
    if (std::optional<Refusal> refusal = check(os, plan)) return refusal;
  }
  return std::nullopt;
}

std::string LogIntoProgram(Platform& os, const std::string& log, const std::string& linker) {
  const CodePage cp = os.locale.AnsiCodePage();
  const auto full = [&](const std::string& path) {
    const Result<std::string> made = os.places.FullPathName(path);
    return cp.Upper(os.places.LongPathName(made.ok ? made.value : path));
  };
  const std::string logPath = full(log);
  const size_t slash = cp.FindLast(logPath, '\\');
  const std::string name = slash == std::string::npos ? logPath : logPath.substr(slash + 1);
  if (name == cp.Upper(kInstalledName) || name == cp.Upper(kDefaultLinkerName))
    return "is named " + name + ", as the environment's linker is";
  if (!linker.empty() && logPath == full(linker)) return "is the linker this link runs, " + linker;
  if (logPath == full(os.places.ExecutablePath()))
    return std::string("is ") + kAppTitle + " itself, " + os.places.ExecutablePath();
  if (os.files.ReadFileStart(log, 2) == "MZ")
    return "is " + log + ", which begins as a program does (MZ)";
  return {};
}

std::string Refusal::Report() const {
  return FailureReport(context, static_cast<int32_t>(code), text, WhereToLook(source));
}

LinkResult ShowRefusal(Platform& os, const Refusal& refusal) {
  return {refusal.ExitCode(), LinkOutcome::kRefused,
          ShowError(os, refusal.context, static_cast<int32_t>(refusal.code), refusal.text,
                    WhereToLook(refusal.source))};
}

}  // namespace quillmere
