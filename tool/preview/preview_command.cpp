#include "tool/preview/preview_command.h"

#include <utility>

#include "tool/common/linker_folder.h"
#include "tool/last/last.h"
#include "tool/preview/preview.h"

namespace quillmere {
namespace {

std::optional<LineInput> LastLinkLine(ToolSystem& tool, Platform& os) {
  const std::optional<LinkRecord> last = LastRecord(tool, os);
  if (!last) return std::nullopt;
  return LineInput{os.locale.Utf8ToAnsi(last->received), os.locale.Utf8ToAnsi(last->directory),
                   os.locale.Utf8ToAnsi(last->program)};
}

// The line of a file, without the line end behind it.
std::optional<LineInput> LineOfFile(ToolSystem& tool, Platform& os, const std::string& path) {
  FileContent text = os.files.ReadWholeFile(path);
  if (!text.result.ok) {
    ReportError(tool, "cannot read the line file " + path + " (" +
                          SystemError(os, text.result.error) + ").");
    return std::nullopt;
  }
  std::string& line = text.bytes;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return LineInput{std::move(line), {}, {}};
}

// A link that would be refused is previewed, then refused as the link would
// refuse it.
ToolExit RunPreview(ToolSystem& tool, Platform& os, const LineCall& call) {
  const std::optional<LineInput> input = LineOf(tool, os, call);
  if (!input) return ToolExit::kWrongCall;
  const std::optional<std::string> folder =
      FolderFor(tool, os, *call.command, call.linkerDir, false, input->lastLinkProgram);
  if (!folder) return ToolExit::kWrongCall;
  const PreviewReport report = Preview(os, tool, *folder, input->line, input->currentDirectory);
  tool.console.Write(FormatPreview(report));
  if (!report.refusal) return ToolExit::kDone;
  ReportRefusal(tool, *report.refusal);
  return ToolExit::kFailed;
}

}  // namespace

std::string ReadLineCall(const Words& w, LineCall& call) {
  call.command = w.command;
  if (const std::string* dir = w.Value("--linker-dir")) call.linkerDir = *dir;
  const int sources = int{w.hasLine} + int{w.Has("--last")} + int{w.Has("--line-file")};
  if (sources > 1) return w.Name() + ": take the line from one of --, --last and --line-file";
  if (w.hasLine) call.lineSource = LineSource::kTyped, call.linkerLine = w.line;
  if (w.Has("--last")) call.lineSource = LineSource::kLastLink;
  if (const std::string* file = w.Value("--line-file")) {
    call.lineSource = LineSource::kFile;
    call.lineFile = *file;
  }
  return {};
}

std::optional<LineInput> LineOf(ToolSystem& tool, Platform& os, const LineCall& call) {
  switch (call.lineSource) {
    case LineSource::kLastLink:
      return LastLinkLine(tool, os);
    case LineSource::kFile:
      return LineOfFile(tool, os, call.lineFile);
    default:
      return LineInput{call.linkerLine, {}, {}};
  }
}

std::string ReadPreviewCall(const Words& w, LineCall& call) {
  if (std::string error = ReadLineCall(w, call); !error.empty()) return error;
  if (!w.operands.empty())
    return "preview: unexpected argument '" + w.operands[0] +
           "'; put -- before the linker command line";
  if (call.lineSource == LineSource::kNone)
    return "preview: put -- before the linker command line, or take it with --last or "
           "--line-file FILE";
  return {};
}

const ToolCommand& PreviewCommand() {
  static const ToolCommand command{
      "preview",
      {{"--linker-dir", "DIR"}, {"--last", nullptr}, {"--line-file", "FILE"}},
      true,
      FolderRule::kPlanned,
      "preview [--linker-dir DIR] -- LINKER COMMAND LINE\n"
      "preview [--linker-dir DIR] --last | --line-file FILE\n",
      "What a link with a command line would do, without linking.",
      "Shows what LINK.EXE in DIR would do with the linker command line: where it\n"
      "looks for Quillmere.inf, the settings, the passes that changed the line, the\n"
      "command line the real linker receives and the arguments it reads. It shows no\n"
      "dialog, copies nothing and starts nothing.\n"
      "  -- LINE           everything behind the first \" -- \", exactly as typed\n"
      "  --last            the line of the last link, from the folder it ran in\n"
      "  --line-file FILE  the line that FILE holds\n"
      "  --linker-dir DIR  the folder of LINK.EXE (default: see 'QuillmereTool help')\n"
      "Exit codes: 0 the link would run, 1 it would be refused (the preview says why,\n"
      "as the link would), 2 a wrong call.\n",
      ReadAndRun<LineCall, ReadPreviewCall, RunPreview>};
  return command;
}

}  // namespace quillmere
