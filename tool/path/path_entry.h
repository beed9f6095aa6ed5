// `path add` and `path remove`: the tool's folder on the system's PATH, so
// that a command prompt opened afterwards finds QuillmereTool. The setup adds
// its folder when it installs and takes exactly that entry out again when it
// uninstalls. The value is edited as the registry holds it (unexpanded, of
// any length, in UTF-8 here so that no character is lost): one entry is
// appended or removed, and every other character stays where it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tool/common/report.h"
#include "tool/common/tool_system.h"

namespace quillmere {

// True when the PATH entry `entry` names `folder`: letters of either case, a
// trailing backslash and enclosing quotes make no difference.
bool NamesFolder(std::string_view entry, std::string_view folder);

// `path` with `folder` appended as its last entry; nullopt when an entry
// names it already.
std::optional<std::string> PathWithFolder(std::string_view path, std::string_view folder);
// `path` without its last entry that names `folder`, and without the ";"
// that joined it (the one before it, else the one after it), so that it is
// what it was before PathWithFolder; nullopt when no entry names it.
std::optional<std::string> PathWithoutFolder(std::string_view path, std::string_view folder);

// The two commands; each writes what it did and returns the exit code.
ToolExit AddToPath(ToolSystem& tool, Platform& os, const std::string& folder);
ToolExit RemoveFromPath(ToolSystem& tool, Platform& os, const std::string& folder);

}  // namespace quillmere
