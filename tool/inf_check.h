// `check`: what a Quillmere.inf does not do as it seems to. The file is read
// by the model of the system's profile reader (platform/profile_text.h) and
// as a link reads it (ConfigFile), so that each finding stands on the line
// it is about and says what a link does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/finding_codes.h"
#include "platform/platform.h"
#include "startup/link_plan.h"
#include "tool/tool_system.h"

namespace quillmere {

struct Finding {
  int line = 0;        // 1-based; 0: about the file as a whole
  bool error = false;  // every link with the file fails
  FindingCode code{};  // QM<code>
  std::string text;
  bool operator==(const Finding&) const = default;
};

// Everything check finds in the file at `infPath` (absolute) whose bytes are
// `bytes`. With `plan`, the link of a command line planned with that file:
// relative paths are then taken as that link takes them, and the rules that
// match nothing in its line are found too.
std::vector<Finding> CheckInf(Platform& os, ToolSystem& sys, const std::string& infPath,
                              std::string_view bytes, const LinkPlan* plan);

// FILE(LINE): warning QM1001: text, as compilers write it; FILE: ... for line 0.
std::string FormatFinding(const std::string& file, const Finding& finding);

// "no findings", "1 error", "2 errors and 1 warning", ...
std::string Summary(const std::vector<Finding>& findings);

}  // namespace quillmere
