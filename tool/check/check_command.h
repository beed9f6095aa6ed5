// `check` as a command of the tool: a Quillmere.inf alone, or the one a link
// with a linker command line uses.
#pragma once

#include <string>

#include "tool/check/check.h"
#include "tool/common/tool_command.h"
#include "tool/preview/preview_command.h"

namespace quillmere {

// check [--json] [--warnings-as-errors] [FILE | [--linker-dir DIR] (-- LINE |
// --last | --line-file FILE)]
struct CheckCall {
  LineCall line;     // lineSource kNone: the file alone
  std::string file;  // the Quillmere.inf (empty: the current folder's)
  CheckOptions options;
};

// What is wrong with the call, or empty.
std::string ReadCheckCall(const Words& words, CheckCall& call);

const ToolCommand& CheckCommand();

}  // namespace quillmere
