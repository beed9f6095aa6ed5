// `exports`: the functions that object files define for others to use, by
// the name a caller (a Visual Basic Declare, an [Exports] entry) writes, the
// object's own name and the bytes of arguments the name tells; for the
// objects of the last link, or the files named. `--def` prints a ready .def
// file of them, `--json` one object per function.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/common/report.h"
#include "tool/common/tool_system.h"

namespace quillmere {

struct ExportsCall {
  bool last = false;               // the objects of the last link
  std::vector<std::string> files;  // or these
  bool def = false;
  bool json = false;
};

ToolExit ShowExports(ToolSystem& tool, Platform& os, const ExportsCall& call);

}  // namespace quillmere
