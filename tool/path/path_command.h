// `path add [--record] DIR` and `path remove DIR` as a command of the tool.
#pragma once

#include <string>

#include "tool/common/tool_command.h"

namespace quillmere {

struct PathCall {
  bool add = true;  // false: remove
  std::string dir;
  bool record = false;  // add --record
};

// What is wrong with the call, or empty.
std::string ReadPathCall(const Words& words, PathCall& call);

const ToolCommand& PathCommand();

}  // namespace quillmere
