// `QuillmereTool check`: the findings of a Quillmere.inf, or of the one a
// link with a given command line uses, one a line, then a summary. Each
// returns kDone without findings, kFailed with findings, kWrongCall when the
// file cannot be read.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/report.h"
#include "tool/tool_system.h"

namespace quillmere {

// `file` empty: Quillmere.inf in the current folder.
ToolExit CheckFile(ToolSystem& sys, Platform& os, const std::string& file);

// The link of `line` as LINK.EXE in `linkerDir` (absolute) would plan it, in
// `currentDirectory` (empty: the tool's own): the places looked in, the file
// it uses, and that file's findings for the line.
ToolExit CheckLine(ToolSystem& sys, Platform& os, const std::string& linkerDir,
                   const std::string& line, const std::string& currentDirectory);

}  // namespace quillmere
