// The tool's own command line: a command with its options and operands, and
// for `preview` and `check` the linker command line behind the first " -- ",
// kept byte for byte. The commands, their options and their help are listed
// once, in tool_command_line.cpp.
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
  kPathRemove,
  kExports
};

// Where preview and check (and exports, the last link's) take a linker command line from: typed
// behind " -- ", the line of the last link, or the line a file holds. kNone: check reads a
// Quillmere.inf alone.
enum class LineSource { kNone, kTyped, kLastLink, kFile };

struct ToolCall {
  ToolVerb verb = ToolVerb::kBad;
  std::string error;                 // kBad: what is wrong with the call
  ToolVerb helpOn = ToolVerb::kBad;  // kHelp: the command asked about; kBad: every command
  std::string dir;  // install, uninstall, status: the folder named, or empty; path: the folder
  std::string linkerDir;                      // preview, check: --linker-dir, or empty
  LineSource lineSource = LineSource::kNone;  // preview, check
  std::string linkerLine;                     // kTyped: everything behind the first " -- "
  std::string lineFile;                       // kFile: the file that holds the line
  std::string file;                // check: the Quillmere.inf (empty: the current folder's)
  size_t count = 1;                // last: how many links
  bool json = false;               // last, check --json
  bool warningsAsErrors = false;   // check --warnings-as-errors
  bool clear = false;              // last --clear
  std::vector<std::string> files;  // exports: the object files named
  bool def = false;                // exports --def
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

// The help of one command, or with kBad the overview of them all.
std::string ToolHelp(ToolVerb verb);

// What follows the error of a wrong call: the usage of the command it is
// about (kBad: of every command), and where to read more.
std::string WrongCallHelp(ToolVerb verb);

}  // namespace quillmere
