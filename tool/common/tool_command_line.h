// The tool's own command line: a command with its options and operands, and
// for `preview` and `check` the linker command line behind the first " -- ",
// kept byte for byte. Each command is one row (tool_command.h) of the table
// in tool/tool_commands.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "tokenizer/linker_line.h"  // SplitArguments: the tool reads its arguments so too
#include "tool/common/tool_command.h"

namespace quillmere {

// What a call of the tool asks for: a command with its words, the help (of
// one command, or of all), the version, or nothing it can do (the error says
// why, and `command` whose usage to show; nullptr: every command's).
struct ToolRequest {
  enum Kind { kWrong, kCommand, kHelp, kVersion } kind = kWrong;
  const ToolCommand* command = nullptr;
  Words words;        // kCommand
  std::string error;  // kWrong
};

// The commands, in the order the overview lists them.
const std::vector<const ToolCommand*>& ToolCommands();

// Reads the tool's arguments: `tail` is its command line without its own name.
// Commands and options are read without regard to case.
ToolRequest ParseToolCall(const CodePage& cp, std::string_view tail);

// The help of one command, or with nullptr the overview of them all.
std::string ToolHelp(const ToolCommand* command);

// What follows the error of a wrong call: the usage of the command it is
// about (nullptr: of every command), and where to read more.
std::string WrongCallHelp(const ToolCommand* command);

}  // namespace quillmere
