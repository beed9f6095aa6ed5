// `last` as a command of the tool.
#pragma once

#include <string>

#include "tool/common/tool_command.h"
#include "tool/last/last.h"

namespace quillmere {

// What is wrong with last [N] [--json] | last --clear, or empty.
std::string ReadLastCall(const Words& words, LastCall& call);

const ToolCommand& LastCommand();

}  // namespace quillmere
