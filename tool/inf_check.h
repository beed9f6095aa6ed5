// `check`: what a Quillmere.inf does not do as it seems to. The file is read
// line by line as the system's profile reader reads it (as checked under
// Wine), so that each finding stands on the line it is about.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "startup/link_plan.h"
#include "tool/tool_system.h"

namespace quillmere {

struct Finding {
  Finding() = default;
  Finding(int atLine, bool isError, int qmCode, std::string what, std::string about = {})
      : line(atLine), error(isError), code(qmCode), text(std::move(what)), file(std::move(about)) {}

  int line = 0;        // 1-based; 0: about the file as a whole
  bool error = false;  // every link with the file fails
  int code = 0;        // QM<code>
  std::string text;
  std::string file;  // the file it is about; empty: the file checked
  bool operator==(const Finding&) const = default;
};

// A key line as the profile reader returns it.
struct InfKey {
  std::string name;   // blanks around it removed
  std::string value;  // blanks around it and one pair of enclosing quotes removed; not cut
  int line = 0;
  bool read = true;  // false: the reader never returns it (a repeated key)
};

struct InfSection {
  std::string name;  // empty: the lines before the first section head
  int line = 0;
  bool read = true;  // false: a repeated section, of which the reader sees only the first
  std::vector<InfKey> keys;
};

struct InfText {
  std::vector<InfSection> sections;
  std::vector<Finding> findings;  // about the text itself
};

// Reads the bytes of a Quillmere.inf into its sections and keys, with the
// findings about its text: NUL bytes, lines that are neither a section head
// nor a key, keys outside a section, repeated sections and keys, values
// longer than the reader returns.
InfText ReadInfText(const CodePage& cp, std::string_view bytes);

// Everything check finds in the file at `infPath` (absolute) whose bytes are
// `bytes`. With `plan`, the link of a command line planned with that file:
// relative paths are then taken as that link takes them, and the rules that
// match nothing in its line are found too.
std::vector<Finding> CheckInf(Platform& os, ToolSystem& sys, const std::string& infPath,
                              std::string_view bytes, const LinkPlan* plan);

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
