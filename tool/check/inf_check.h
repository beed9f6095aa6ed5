// `check`: what a Quillmere.inf does not do as it seems to. The file is read
// by the model of the system's profile reader (platform/profile_text.h) and
// as a link reads it (ConfigFile), so that each finding stands on the line
// it is about and says what a link does.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/finding_codes.h"
#include "platform/platform.h"
#include "startup/link_plan.h"
#include "tool/common/tool_system.h"

namespace quillmere {

struct Finding {
  Finding() = default;
  Finding(int atLine, bool isError, FindingCode qmCode, std::string what, std::string about = {})
      : line(atLine), error(isError), code(qmCode), text(std::move(what)), file(std::move(about)) {}

  int line = 0;        // 1-based; 0: about the file as a whole
  bool error = false;  // every link with the file fails
  FindingCode code{};  // QM<code>
  std::string text;
  std::string file;  // the file it is about; empty: the file checked
  bool operator==(const Finding&) const = default;
};

// Everything check finds in the file at `infPath` (absolute) whose bytes are
// `bytes`. With `plan`, the link of a command line planned with that file:
// relative paths are then taken as that link takes them, and the rules that
// match nothing in its line are found too; without, as a link run in the
// file's own folder takes them.
std::vector<Finding> CheckInf(Platform& os, const std::string& infPath, std::string_view bytes,
                              const LinkPlan* plan);

// The files beside `inf` (the path of a Quillmere.inf that a link looks for
// and does not find) that were meant to be it: a name spelt nearly so
// (Quilmere.inf, Quillmere.ini, Quillmere.inf.txt), or Quillmere.inf itself,
// hidden. A link reads none of them.
std::vector<Finding> NearMisses(Platform& os, const std::string& inf);

// FILE(LINE): warning QM1001: text, as compilers write it; FILE: ... for line
// 0. FILE is the finding's own file, or else `file`.
std::string FormatFinding(const std::string& file, const Finding& finding);

// "no findings", "1 error", "2 errors and 1 warning", ...
std::string Summary(const std::vector<Finding>& findings);

}  // namespace quillmere
