#include "tool/exports/exports_command.h"

namespace quillmere {

std::string ReadExportsCall(const Words& w, ExportsCall& call) {
  call.json = w.Has("--json");
  call.def = w.Has("--def");
  call.last = w.Has("--last");
  if (call.json && call.def) return "exports: give one of --def and --json";
  if (call.last == !w.operands.empty())
    return "exports: take the objects of the last link with --last, or name the files";
  for (const std::string& file : w.operands) {
    if (file.empty()) return "exports: a FILE named is empty";
    call.files.push_back(file);
  }
  return {};
}

const ToolCommand& ExportsCommand() {
  static const ToolCommand command{
      "exports",
      {{"--last", nullptr}, {"--def", nullptr}, {"--json", nullptr}},
      false,
      FolderRule::kNone,
      "exports [--def | --json] --last | FILE.OBJ ...\n",
      "The functions object files define, by the names [Exports] takes.",
      "Lists the functions that the object files of the last link (--last: those of\n"
      "the line the linker received, from the folder it ran in) or the files named\n"
      "define for others to use: the name a caller writes (in a Declare, or an entry\n"
      "of [Exports]), the object's own name, the bytes of arguments when the name\n"
      "tells them, and the object file. Libraries are passed over, and a file that is\n"
      "no object is named and skipped.\n"
      "  --last  the object files of the last link\n"
      "  --def   a .def file that exports every function listed, by its name\n"
      "  --json  one JSON object per function, one a line\n"
      "Exit codes: 0 done, 1 a file named is no object or cannot be read (the others\n"
      "are listed), or no link is recorded, 2 a wrong call.\n",
      ReadAndRun<ExportsCall, ReadExportsCall, ShowExports>};
  return command;
}

}  // namespace quillmere
