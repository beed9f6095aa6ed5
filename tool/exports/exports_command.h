// `exports` as a command of the tool.
#pragma once

#include <string>

#include "tool/common/tool_command.h"
#include "tool/exports/exports.h"

namespace quillmere {

// What is wrong with exports [--def | --json] (--last | FILE ...), or empty.
std::string ReadExportsCall(const Words& words, ExportsCall& call);

const ToolCommand& ExportsCommand();

}  // namespace quillmere
