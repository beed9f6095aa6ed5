// `install`, `uninstall` and `status`: putting Quillmere in front of the real
// linker of a folder, updating it, and taking it out again, without ever
// losing the real linker. Every step that fails is undone before the tool
// reports it, and what a run that was killed midway left is recognised and
// finished (or undone) by the next one.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/common/report.h"
#include "tool/common/tool_system.h"

namespace quillmere {

enum class FileKind { kMissing, kUnreadable, kQuillmere, kOther };

struct FileIdentity {
  FileKind kind = FileKind::kMissing;
  std::string version;  // kQuillmere: its product version
  uint32_t error = 0;   // kUnreadable: why
  unsigned bits = 0;    // 32 or 64 for a Windows program, else 0
};

// Quillmere is told from a real linker by its version resource, never by its
// name or size: product name and internal name are both "Quillmere".
FileIdentity Identify(FileSystem& files, const std::string& path);

// Whether Quillmere is in the folder `dir`: as LINK.EXE or LINK0.EXE, or under
// a scratch name where an install or uninstall was interrupted.
bool HoldsQuillmere(FileSystem& files, const CodePage& cp, const std::string& dir);

// Each works on the folder `dir` (one that exists), writes its messages
// through `sys` and returns kDone (or nothing to do; for status: a link there
// works) or kFailed (refused or failed with nothing changed; for status: a
// link there fails). `toolDir` is the folder of the tool, where Quillmere.exe
// lies beside it.
ToolExit Install(ToolSystem& tool, Platform& os, const std::string& toolDir,
                 const std::string& dir);
ToolExit Uninstall(ToolSystem& tool, Platform& os, const std::string& toolDir,
                   const std::string& dir);
ToolExit Status(ToolSystem& tool, Platform& os, const std::string& dir);

}  // namespace quillmere
