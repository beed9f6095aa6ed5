// `path add` and `path remove`: the tool's folder on the system's PATH, so
// that a command prompt opened afterwards finds QuillmereTool. The setup adds
// its folder when it installs and takes exactly that entry out again when it
// uninstalls. The value is edited as the registry holds it (unexpanded, of
// any length, in UTF-8 here so that no character is lost): one entry is
// appended or removed, and every other character stays where it was. Every
// edit reads, changes and writes the value under the lock that every
// Quillmere process takes for it, so that two edits at once both count.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tool/common/report.h"
#include "tool/common/tool_system.h"

namespace quillmere {

// The folder a PATH entry (or a folder's name) stands for, as a text that is
// the same for every spelling of it; empty for an entry that names nothing.
using FolderKey = std::function<std::string(std::string_view)>;

// The key by the text alone (UTF-8): blanks around it and enclosing quotes
// taken off, "/" read as "\", "." and ".." resolved, repeated and trailing
// separators dropped, the ASCII letters in upper case.
std::string TextFolderKey(std::string_view entry);

// The same, where %NAME% references are first expanded and short (8.3) names
// of folders that are there made long, as the system finds them.
std::string SystemFolderKey(Platform& os, std::string_view entry);

// `path` with `folder` appended as its last entry; nullopt when an entry
// names it already.
std::optional<std::string> PathWithFolder(std::string_view path, std::string_view folder,
                                          const FolderKey& key = TextFolderKey);
// `path` without its last entry that names `folder`, and without the ";"
// that joined it (the one before it, else the one after it), so that it is
// what it was before PathWithFolder; nullopt when no entry names it.
std::optional<std::string> PathWithoutFolder(std::string_view path, std::string_view folder,
                                             const FolderKey& key = TextFolderKey);

// The two commands; each writes what it did and returns the exit code.
// With `record`, an entry about to be added is first recorded for the
// setup's uninstaller (Registry::RecordPathEntry), so that a setup ended at
// any moment leaves no entry that its uninstaller does not know of.
ToolExit AddToPath(ToolSystem& tool, Platform& os, const std::string& folder, bool record = false);
ToolExit RemoveFromPath(ToolSystem& tool, Platform& os, const std::string& folder);

}  // namespace quillmere
