// `install`, `uninstall` and `status` as commands of the tool: each takes
// one folder of LINK.EXE, named or found.
#pragma once

#include <string>

#include "tool/common/tool_command.h"

namespace quillmere {

// install, uninstall, status [DIR]
struct FolderCall {
  const ToolCommand* command = nullptr;
  std::string dir;  // the folder named, or empty
};

// What is wrong with the call, or empty.
std::string ReadFolderCall(const Words& words, FolderCall& call);

const ToolCommand& InstallCommand();
const ToolCommand& UninstallCommand();
const ToolCommand& StatusCommand();

}  // namespace quillmere
