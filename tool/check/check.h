// `QuillmereTool check`: the findings of a Quillmere.inf, or of the one a
// link with a given command line uses, one a line, then a summary (or, with
// --json, one JSON object a line). Each returns kDone with no error
// (warnings alone included), kFailed with an error (with
// --warnings-as-errors, with any finding), kWrongCall when the file cannot be
// read.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/common/report.h"
#include "tool/common/tool_system.h"

namespace quillmere {

struct CheckOptions {
  bool json = false;              // one JSON object per finding, nothing else on standard output
  bool warningsAsErrors = false;  // a warning fails too (exit 1)
};

// `file` empty: Quillmere.inf in the current folder.
ToolExit CheckFile(ToolSystem& tool, Platform& os, const std::string& file,
                   const CheckOptions& options);

// The link of `line` as LINK.EXE in `linkerDir` (absolute) would plan it, in
// `currentDirectory` (empty: the tool's own): the places looked in, with the
// files there that the link does not read, the file it uses, and that file's
// findings for the line.
ToolExit CheckLine(ToolSystem& tool, Platform& os, const std::string& linkerDir,
                   const std::string& line, const std::string& currentDirectory,
                   const CheckOptions& options);

}  // namespace quillmere
