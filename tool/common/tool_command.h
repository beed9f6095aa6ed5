// A command of QuillmereTool as it is registered: its name, options, help,
// the folder it answers for and its run, in one row. Each command's folder
// holds its row and the call it reads from its options; the tool's table
// (tool/tool_commands.cpp) lists the rows, and nothing else names a command.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tool/common/report.h"
#include "tool/common/tool_system.h"

namespace quillmere {

struct ToolCommand;

// An option of a command: a switch, or one that takes a value.
struct OptionRow {
  const char* name;   // "--linker-dir", in lower case
  const char* value;  // what its value is ("DIR"); nullptr for a switch
};

// The command line after the command, read by the command's options: each
// option given with its value, the operands, and the linker's line.
struct Words {
  const ToolCommand* command = nullptr;
  std::vector<std::pair<const OptionRow*, std::string>> options;
  std::vector<std::string> operands;
  bool hasLine = false;
  std::string line;  // everything behind the first " -- "

  // The command's name, to begin its messages with.
  std::string Name() const;
  const std::string* Value(std::string_view name) const {
    for (const auto& [option, value] : options) {
      if (option->name == name) return &value;
    }
    return nullptr;
  }
  bool Has(std::string_view name) const { return Value(name) != nullptr; }
};

// Which folder of LINK.EXE a command answers for, when it names none.
enum class FolderRule {
  kNone,       // none: last, path
  kPlanned,    // a link planned there (preview, check): --linker-dir, else the last
               // link's or the one where Quillmere is installed, made absolute
  kInstall,    // install: the one Visual Basic's setup recorded, as it is
  kInstalled,  // status, uninstall: where Quillmere is installed, else the
               // one Visual Basic's setup recorded
};

struct ToolCommand {
  const char* name;  // in lower case; typed in any case
  std::vector<OptionRow> options;
  bool takesLine;  // reads a linker command line behind " -- "
  FolderRule folder;
  const char* usage;    // its usage lines, behind "QuillmereTool "
  const char* summary;  // one line of the overview
  const char* help;     // what `help NAME` says behind the usage
  // Reads the command's call from its words and carries it out.
  ToolExit (*run)(ToolSystem& tool, Platform& os, const Words& words);
};

inline std::string Words::Name() const { return command->name; }

// Ends a call that is wrong: says what is wrong, then the usage of its
// command.
ToolExit RefuseCall(ToolSystem& tool, const ToolCommand* command, std::string_view error);

// The run of a command whose call `Call` is read by `Read` (which gives what
// is wrong with the words, or nothing) and carried out by `Carry`.
template <class Call, std::string (*Read)(const Words&, Call&),
          ToolExit (*Carry)(ToolSystem&, Platform&, const Call&)>
ToolExit ReadAndRun(ToolSystem& tool, Platform& os, const Words& words) {
  Call call;
  if (std::string error = Read(words, call); !error.empty())
    return RefuseCall(tool, words.command, error);
  return Carry(tool, os, call);
}

}  // namespace quillmere
