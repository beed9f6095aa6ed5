// `last`: the record of the newest links, as a person reads it at a glance
// or as JSON, one object per line; `last --clear` empties the record.
#pragma once

#include <string>

#include "platform/platform.h"
#include "startup/link_record.h"
#include "tool/tool_command_line.h"
#include "tool/tool_system.h"

namespace quillmere {

// One link as `last` shows it, in the ANSI code page.
std::string FormatRecord(Platform& os, const LinkRecord& record);

int ShowLast(ToolSystem& sys, Platform& os, const ToolCall& call);

}  // namespace quillmere
