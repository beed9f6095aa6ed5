// Which folder of LINK.EXE a command answers for when none is named: one
// answer for preview, check, status and uninstall, so that they agree.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"
#include "tool/common/tool_command_line.h"
#include "tool/common/tool_system.h"

namespace quillmere {

struct LinkerFolder {
  std::string path;
  std::string why;  // how it was found, for the user; empty: named on the command line
};

// The line that says which folder was taken and why ("Visual Basic's folder,
// as its setup recorded it: C:\VB98"); empty for a folder named.
std::string FolderLine(const LinkerFolder& folder);

// The folder `named` (empty: none) or else, in this order: for a link that
// Quillmere recorded, the folder of the program that ran it
// (`lastLinkProgram`); the folder that Visual Basic's setup recorded in
// the registry, when Quillmere is there; the folder that Quillmere's setup
// installed into; this tool's own folder, when Quillmere is there. `verb`
// tells what it is for: install takes the registry's folder as it is, and
// status and uninstall take it when no other is found. Nothing, once the
// user has been told why and how to name one, when no folder is found.
std::optional<LinkerFolder> FindLinkerFolder(ToolSystem& tool, Platform& os, ToolVerb verb,
                                             const std::string& named,
                                             const std::string& lastLinkProgram = {});

}  // namespace quillmere
