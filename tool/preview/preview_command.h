// `preview` as a command of the tool, and the linker command line that
// preview and check take: typed behind " -- ", the line of the last link, or
// the line a file holds.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"
#include "tool/common/tool_command.h"
#include "tool/common/tool_system.h"

namespace quillmere {

// Where a command takes a linker command line from. kNone: check reads a
// Quillmere.inf alone.
enum class LineSource { kNone, kTyped, kLastLink, kFile };

// [--linker-dir DIR] (-- LINE | --last | --line-file FILE)
struct LineCall {
  const ToolCommand* command = nullptr;  // preview or check
  std::string linkerDir;                 // --linker-dir, or empty
  LineSource lineSource = LineSource::kNone;
  std::string linkerLine;  // kTyped: everything behind the first " -- "
  std::string lineFile;    // kFile: the file that holds the line
};

// Reads where the line comes from; what is wrong (it comes from more than one
// place), or empty.
std::string ReadLineCall(const Words& words, LineCall& call);

// The line a command takes, the folder a link with it runs in (empty: the
// tool's own current folder), and for the last link the LINK.EXE that ran
// it.
struct LineInput {
  std::string line;
  std::string currentDirectory;
  std::string lastLinkProgram;
};

// Nothing when the line cannot be had (reported): a wrong call.
std::optional<LineInput> LineOf(ToolSystem& tool, Platform& os, const LineCall& call);

// preview [--linker-dir DIR] (-- LINE | --last | --line-file FILE)
std::string ReadPreviewCall(const Words& words, LineCall& call);

const ToolCommand& PreviewCommand();

}  // namespace quillmere
