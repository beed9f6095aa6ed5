// The tool's own command line: a verb with its arguments, and for `preview`
// the linker command line behind the first " -- ", kept byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace quillmere {

enum class ToolVerb {
  kBad,
  kHelp,
  kVersion,
  kPreview,
  kInstall,
  kUninstall,
  kStatus,
  kLast,
  kCheck,
  kPathAdd,
  kPathRemove
};

// What `check` reads: a Quillmere.inf, or a linker command line (behind
// " -- ", of the last link, or from a file) whose Quillmere.inf it finds as a
// link would.
enum class CheckInput { kFile, kLine };

struct ToolCall {
  ToolVerb verb = ToolVerb::kBad;
  std::string error;       // kBad: what is wrong with the call
  std::string dir;         // install, uninstall, status: the linker's folder, empty for none;
                           // path: the folder to add or remove
  std::string linkerDir;   // preview, check: --linker-dir, empty for the tool's own folder
  std::string linkerLine;  // preview, check: everything behind the first " -- "
  bool fromLast = false;   // preview, check --last: the line of the last link, from its folder
  std::string lineFile;    // preview, check --line-file: the file that holds the line
  CheckInput checkInput = CheckInput::kFile;
  std::string file;               // check: the Quillmere.inf (empty: the current folder's)
  size_t count = 1;               // last: how many links
  bool json = false;              // last, check --json
  bool warningsAsErrors = false;  // check --warnings-as-errors
  bool clear = false;             // last --clear
};

// One argument of a command line as a C runtime reads it, and where its text
// ends in the line.
struct ArgumentSpan {
  std::string text;
  std::string_view raw;  // the characters it was read from, quotes included
};

// Splits `line` (no program name in front) as a C runtime does, reading
// characters of the ANSI code page `cp`.
std::vector<ArgumentSpan> SplitArguments(const CodePage& cp, std::string_view line);

// Reads the tool's arguments: `tail` is its command line without its own name.
// Commands and options are read without regard to case.
ToolCall ParseToolCall(const CodePage& cp, std::string_view tail);

}  // namespace quillmere
