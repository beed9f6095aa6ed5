// Whether a planned link is refused, and why. The link and the tool's preview
// both ask here, so that the preview refuses exactly where the link would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/platform.h"
#include "runner/runner.h"
#include "startup/link_plan.h"

namespace quillmere {

// A link that does not run: the report, as ShowError takes it, and the code
// the process ends with.
struct Refusal {
  std::string context;  // behind "Error" in the report
  uint32_t code = 0;    // the system's code shown in the report; 0: none
  std::string text;
  std::optional<ValueSource> source{};  // the setting that led to it, when one did

  uint32_t ExitCode() const { return FailureExitCode(code); }
  // The report, as the link shows it and the preview prints it.
  std::string Report() const;
};

// The refusal of the link that `plan` asks for, if it is refused: a
// Quillmere.inf found but unreadable; a linker that leads back to Quillmere (a
// copy of it, told by its version resource, or a run started below the linker
// run of another); a log that is a program (LogIntoProgram); rules that would
// rewrite a line holding characters that the ANSI code page cannot hold (the
// linker would get look-alike names); a line longer than the system starts a
// program with; the Image and Exports sections that cannot be applied.
std::optional<Refusal> RefusalOf(Platform& os, const LinkPlan& plan);

// Why the log `log` (as a link names it) is a program, which the linker's
// output appended to it would break: named LINK.EXE or LINK0.EXE, the
// linker `linker` (empty: not known), Quillmere itself, or a file that begins
// as a program does ("MZ"); empty when it is none of these. The link is
// refused for it, and check reports it.
std::string LogIntoProgram(Platform& os, const std::string& log, const std::string& linker);

// Shows the refusal's report; returns the code the process ends with.
LinkResult ShowRefusal(Platform& os, const Refusal& refusal);

}  // namespace quillmere
