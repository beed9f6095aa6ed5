// The section Exports of a link: each entry is found among the functions that
// the line's object files define, and Quillmere writes the .def file that
// exports them (beside the output, named after it) and adds /DEF: with it to
// the line. A name that no object defines, or that two functions answer to,
// refuses the link before the linker runs, and so does a line that has a
// /DEF: already. Without the section nothing of this happens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coff/coff_object.h"
#include "config/config_file.h"
#include "config/finding_codes.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "rewrite/passes.h"
#include "runner/runner.h"
#include "tokenizer/linker_line.h"
#include "tokenizer/token_list.h"

namespace quillmere {

struct LinkPlan;
struct Refusal;

// An object file of a line and the functions it defines.
struct ObjectFile {
  std::string path;  // made absolute
  ObjectFunctions read;
  uint32_t error = 0;  // kUnreadable: the system's code
};

// The files of `line` that the linker reads as objects: its arguments that
// are no options (response files read in their place), libraries (.lib)
// left out.
std::vector<std::string> LineObjectFiles(const LinkerLine& line);

// The functions of the object file at `path` (made absolute against the
// current folder), from its symbol table alone.
ObjectFile ReadObjectFile(Platform& os, const std::string& path);

// The line of a .def file that exports `function` (of an object of
// `machine`) as `name`, with its ordinal when it has one: the object's own
// name, but a cdecl name of x86 without its "_", as the linkers read it.
std::string DefExportLine(const ObjectFunction& function, const std::string& name,
                          std::optional<uint16_t> ordinal);

// An entry found, and where.
struct ExportedFunction {
  ExportEntry entry;
  ObjectFunction function;
  std::string object;
  std::string exportName;  // the name the DLL exports it by
};

// What keeps the link from running, on the entry it is about.
struct ExportsProblem {
  FindingCode code{};
  std::string entry;  // its number; empty: the section as a whole
  int line = 0;       // of Quillmere.inf; 0 where it cannot be told
  std::string text;   // what is wrong, and what to do
};

struct ExportsPlan {
  std::vector<ExportEntry> entries;         // none: no [Exports]
  std::vector<ExportedFunction> functions;  // each entry found, in order
  std::vector<ExportsProblem> problems;     // any: the link is refused, by the first
  bool dll = false;                         // the line has /DLL
  std::string defFile;                      // the .def file written before the link
  std::string defText;
  std::string configFile;  // the Quillmere.inf of the section

  bool Any() const { return !entries.empty(); }
  bool operator==(const ExportsPlan&) const = default;
};

// Reads Exports of `file`, finds its entries among the functions of the
// objects of `tokens`, and adds /DEF: with the file it will write at the end
// of the line; the change made (none without the section or with a problem).
Changes PlanExports(Platform& os, const ConfigFile& file, TokenList& tokens, ExportsPlan& plan);

// The refusal of a link whose Exports cannot be written.
std::optional<Refusal> ExportsRefusal(Platform& os, const LinkPlan& plan);

// Writes the .def file of the plan, unless it holds that text already; a
// failure is reported, and the link fails without the linker.
std::optional<LinkResult> WriteExportsFile(Platform& os, const LinkPlan& plan);

}  // namespace quillmere
