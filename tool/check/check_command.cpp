/*
 * Makes `check` a command of the tool: a table entry holds its options, its help texts and a
 * handler built from a reader and a runner. The reader turns the words of the call into a
 * CheckCall or an error text. The runner then checks either the file alone or the file that a link
 * with the given line uses, and relies on the reader having refused calls that mix the two.
 */
#include "tool/check/check_command.h"

#include <optional>

#include "tool/common/linker_folder.h"

namespace quillmere {
namespace {

// check: the file alone, or the one a link with the line uses.
ToolExit RunCheck(ToolSystem& tool, Platform& os, const CheckCall& call) {
  if (call.line.lineSource == LineSource::kNone)
    return CheckFile(tool, os, call.file, call.options);
  // The line and then the linker's folder have to be settled before CheckLine; when either is
  // missing the command ends as a wrong call and nothing is checked.
  const std::optional<LineInput> input = LineOf(tool, os, call.line);
  if (!input) return ToolExit::kWrongCall;
  const std::optional<std::string> folder = FolderFor(
      tool, os, *call.line.command, call.line.linkerDir, call.options.json, input->lastLinkProgram);
  if (!folder) return ToolExit::kWrongCall;
  return CheckLine(tool, os, *folder, input->line, input->currentDirectory, call.options);
}

}  // namespace

// Returns the first error met, so `call` may be only partly filled when the text is not empty.
std::string ReadCheckCall(const Words& w, CheckCall& call) {
  call.options.json = w.Has("--json");
  call.options.warningsAsErrors = w.Has("--warnings-as-errors");
  // Has to run before the tests below, which read the lineSource and linkerDir it fills in.
  if (std::string error = ReadLineCall(w, call.line); !error.empty()) return error;
  // Refuses two files ("a.inf b.inf") as well as one file together with a line source ("a.inf
  // --last").
  if (w.operands.size() > 1 || (!w.operands.empty() && call.line.lineSource != LineSource::kNone))
    return "check: give one of FILE, -- LINE, --last and --line-file";
  if (!w.operands.empty()) {
    // An empty name would otherwise reach CheckFile, which takes it for the Quillmere.inf of the
    // current folder.
    if (w.operands[0].empty()) return "check: the FILE named is empty";
    // With a FILE, RunCheck never uses the linker's folder, so the option is refused rather than
    // silently ignored.
    if (!call.line.linkerDir.empty())
      return "check: --linker-dir goes with -- LINE, --last or --line-file";
    call.file = w.operands[0];
  }
  return {};
}

const ToolCommand& CheckCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const ToolCommand command{
      "check",
      {{"--linker-dir", "DIR"},
       {"--last", nullptr},
       {"--line-file", "FILE"},
       {"--json", nullptr},
       {"--warnings-as-errors", nullptr}},
      true,
      FolderRule::kPlanned,
      "check [--json] [--warnings-as-errors] [FILE]\n"
      "check [--json] [--warnings-as-errors] [--linker-dir DIR] -- LINKER COMMAND LINE\n"
      "check [--json] [--warnings-as-errors] [--linker-dir DIR] --last | --line-file FILE\n",
      "What in a Quillmere.inf does not do what it seems to.",
      "Reads FILE (default: Quillmere.inf in the current folder) as a link reads it\n"
      "and reports each rule or setting that does not do what it seems to, as\n"
      "FILE(LINE): warning QM1001: text (error: the link fails). Where there is no\n"
      "such file, it names the files beside it meant to be it (Quillmere.inf.txt).\n"
      "With a linker command line, taken as preview takes it, it also says where a\n"
      "link with that line looks for Quillmere.inf, which file it uses and which\n"
      "ones there it never reads, each rule that matches nothing in the line, and\n"
      "each file of /DEF:, /OUT:, /IMPLIB: or /PDB: that fails the link.\n"
      "  --json                one JSON object per finding, one a line, and nothing else\n"
      "  --warnings-as-errors  exit 1 on a warning too\n"
      "Exit codes: 0 no error (warnings alone included), 1 an error (with\n"
      "--warnings-as-errors, any finding), 2 a wrong call or a file that cannot be\n"
      "read.\n",
      ReadAndRun<CheckCall, ReadCheckCall, RunCheck>};
  return command;
}

}  // namespace quillmere
