// Which folder of LINK.EXE a command answers for when none is named: one
// answer for preview, check, status and uninstall, so that they agree.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"
#include "tool/common/tool_command.h"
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
// installed into; this tool's own folder, when Quillmere is there. The
// command's FolderRule tells what it is for: install takes the registry's
// folder as it is, and status and uninstall take it when no other is found.
// Nothing, once the user has been told why and how to name one, when no
// folder is found.
std::optional<LinkerFolder> FindLinkerFolder(ToolSystem& tool, Platform& os,
                                             const ToolCommand& command, const std::string& named,
                                             const std::string& lastLinkProgram = {});

// A folder named (or found) that is none: the call cannot be carried out.
ToolExit NotAFolder(ToolSystem& tool, const std::string& path);

// The folder of LINK.EXE `command` answers for, named or found, said when
// found (on standard output, or with `json` on standard error), made absolute
// for a link planned there; nothing when there is none or it is no folder
// (reported): a wrong call.
std::optional<std::string> FolderFor(ToolSystem& tool, Platform& os, const ToolCommand& command,
                                     const std::string& named, bool json = false,
                                     const std::string& lastLinkProgram = {});

}  // namespace quillmere
