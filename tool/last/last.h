// `last`: the record of the newest links, as a person reads it at a glance
// or as JSON, one object per line; `last --clear` empties the record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "startup/link_record.h"
#include "tool/common/report.h"
#include "tool/common/tool_system.h"

namespace quillmere {

// One change of a pass, as `last` and `preview` show it: "ReplaceOpt
// SUBSYSTEM: /SUBSYSTEM:WINDOWS,4.0 -> /SUBSYSTEM:CONSOLE", "Remove 1: /OPT:REF
// removed", "Append 1: extra.obj added as token 3".
std::string ChangeText(std::string_view pass, const std::string& entry,
                       const std::optional<std::string>& before,
                       const std::optional<std::string>& after, int32_t position);

// One place where Quillmere.inf was looked for, as last, preview and check
// show it: "Looked in=C:\work\Quillmere.inf (found)" and a line end.
std::string LookedInLine(const SearchedPlace& place);

// One link as `last` shows it, in the ANSI code page.
std::string FormatRecord(Platform& os, const LinkRecord& record);

// Why links cannot keep their record now, for the user; empty when they can.
std::string RecordFolderProblem(Platform& os, const RecordFolderState& state);
// The line of `status` that says whether links started now keep their record.
std::string RecordFolderLine(Platform& os);

// The newest record that can be read, for preview --last and check --last;
// the files passed over, and that links are not recorded now, are reported.
// Nothing, once reported, when there is none.
std::optional<LinkRecord> LastRecord(ToolSystem& tool, Platform& os);

// last [N] [--json] | last --clear
struct LastCall {
  size_t count = 1;  // how many links
  bool json = false;
  bool clear = false;
};

ToolExit ShowLast(ToolSystem& tool, Platform& os, const LastCall& call);

}  // namespace quillmere
