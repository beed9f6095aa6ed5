#include "tool/preview/preview.h"

#include <utility>

#include "paths/paths.h"
#include "platform/product.h"
#include "rewrite/passes.h"
#include "runner/runner.h"
#include "startup/after_link.h"
#include "startup/exports_step.h"
#include "startup/image_step.h"
#include "startup/unattended.h"
#include "tool/common/report.h"
#include "tool/last/last.h"

namespace quillmere {
namespace {

// The dialogs as the user knows them.
const char* DialogName(DialogKind kind) {
  // The last kind breaks out to the final return, so the function returns a name on every path,
  // even for a value outside the enum.
  switch (kind) {
    case DialogKind::kReceivedCommandLine:
      return "Received command line";
    case DialogKind::kSettings:
      return "Settings";
    case DialogKind::kTranslatedCommandLine:
      break;
  }
  return "Translated command line";
}

std::string Joined(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::string DialogNames(const LinkPlan& plan) {
  std::vector<std::string> names;
  for (const Dialog& dialog : plan.dialogs) names.push_back(DialogName(dialog.kind));
  // The copy is noted on the first dialog's name, and not at all when no dialog would show.
  if (plan.copiedToClipboard && !names.empty()) names.front() += " (copied to the clipboard)";
  return Joined(names);
}

// The passes that changed the line, by the sections of Quillmere.inf that
// hold their rules, in the order they run.
std::string ChangedBy(const Changes& changes) {
  std::vector<std::string> names;
  for (const Change& change : changes) {
    const std::string section(SectionName(change.pass));
    // Neighbouring changes of one section are merged: Remove, Remove, Append gives "Remove,
    // Append". Only the last name is compared, so this relies on the changes coming grouped by
    // pass.
    if (names.empty() || names.back() != section) names.push_back(section);
  }
  return Joined(names);
}

// A command after the link, and the program it would start.
std::string AfterLinkLine(const Command& command, size_t index) {
  // `index` counts from 0, the printed number from 1. An empty program means that the search found
  // none.
  return "AfterLink " + std::to_string(index + 1) + "=" + command.commandLine +
         (command.program.empty() ? " (its program is found nowhere: the link would fail)"
                                  : " (runs " + command.program + ")") +
         "\n";
}

}  // namespace

InFolder::InFolder(const Platform& os, std::string folder, std::string linkerDir)
    : places_(os.places),
      cp_(os.locale.AnsiCodePage()),
      folder_(std::move(folder)),
      linkerDir_(std::move(linkerDir)) {}

Result<std::string> InFolder::FullPathName(const std::string& path) {
  const bool relative = !path.empty() && path[0] != '\\' && path.find(':') != 1;
  if (!relative || folder_.empty()) return places_.FullPathName(path);
  return places_.FullPathName(AddBackslash(cp_, folder_) + path);
}

// A bare name is looked for beside the link's LINK.EXE first, then where the
// system looks, never in the folder the link runs in; a name with a folder
// relative to that folder is taken from there.
std::optional<std::string> InFolder::FindProgram(const std::string& name) {
  const bool bare =
      !cp_.Contains(name, '\\') && !cp_.Contains(name, '/') && !cp_.Contains(name, ':');
  if (!bare) {
    const Result<std::string> full = FullPathName(name);
    return places_.FindProgram(full.ok ? full.value : name);
  }
  if (!linkerDir_.empty()) {
    if (std::optional<std::string> beside =
            places_.FindProgram(AddBackslash(cp_, linkerDir_) + name))
      return beside;
  }
  return places_.FindProgram(name);
}

Platform InFolder::Seen(const Platform& os, std::optional<InFolder>& role, std::string folder,
                        std::string linkerDir) {
  if (folder.empty() && linkerDir.empty()) return os;
  return os.With(role.emplace(os, std::move(folder), std::move(linkerDir)));
}

PreviewReport Preview(Platform& os, ToolSystem& tool, const std::string& linkerDir,
                      const std::string& line, const std::string& currentDirectory) {
  std::optional<InFolder> elsewhere;
  UnseenInterface unseen;
  Platform quiet = InFolder::Seen(os, elsewhere, currentDirectory, linkerDir).With(unseen);
  // The line as the environment starts LINK.EXE: its quoted path first, so
  // that the blanks in front of the arguments go as they go in a link.
  const std::string launched =
      '"' + AddBackslash(os.locale.AnsiCodePage(), linkerDir) + kInstalledName + "\" " + line;
  PreviewReport report;
  report.plan = PlanLink(quiet, CommandLineTail(launched), linkerDir);
  if (!report.plan.cancelled) report.refusal = RefusalOf(quiet, report.plan);
  report.imageSteps = ImagePlanLines(quiet, report.plan);
  const LinkRequest request = report.plan.Request();
  // What the linker reads behind its own path.
  report.arguments =
      tool.console.SplitCommandLine(LinkerCommandLine(request.linker, request.commandLine));
  if (!report.arguments.empty()) report.arguments.erase(report.arguments.begin());
  if (!report.plan.cancelled && !report.plan.settings.afterLink.empty()) {
    report.afterLink = AfterLinkCommands(quiet, report.plan);
    const LinkerLine read(quiet.files, quiet.places, quiet.locale, report.plan.commandLine);
    report.image = read.Unread() ? "(none: " + UnreadText(quiet, *read.Unread()) +
                                       " The link fails after the linker.)"
                                 : OutputImage(quiet, read);
  }
  return report;
}

std::string FormatPreview(const PreviewReport& report) {
  const LinkPlan& plan = report.plan;
  const LinkRequest request = plan.Request();
  std::string out;
  if (plan.configFile.empty()) {
    out += "No Quillmere.inf found: the command line goes to the linker unchanged.\n";
  }
  for (const SearchedPlace& place : plan.searched) out += LookedInLine(place);
  out += "Inf File=" + plan.configFile + "\n";
  out += "Linker=" + request.linker + "\n";
  out += std::string("Redirect=") + (request.logFile.empty() ? "False" : "True") + "\n";
  out += "OutFile=" + plan.settings.outFile + "\n";
  out += "LinkerTimeout=" + std::to_string(request.timeoutMs) + "\n";
  out += "Dialogs=" + DialogNames(plan) + "\n";
  out += "Changed by=" + ChangedBy(plan.changes) + "\n";
  for (const Change& c : plan.changes) {
    out +=
        "Change=" + ChangeText(SectionName(c.pass), c.entry, c.before, c.after, c.position) + "\n";
  }
  out += "Command line=" + request.commandLine + "\n";
  for (size_t i = 0; i < report.arguments.size(); ++i) {
    out += "Argument " + std::to_string(i + 1) + "=" + report.arguments[i] + "\n";
  }
  for (const ExportedFunction& f : plan.exports.functions) {
    out += "Export " + f.entry.number + "=" +
           DefExportLine(f.function, f.exportName, f.entry.ordinal) + " (" + f.object + ")\n";
  }
  for (const std::string& line : report.imageSteps) out += "Image=" + line + "\n";
  if (!report.afterLink.empty()) out += std::string(kOutputVariable) + "=" + report.image + "\n";
  for (size_t i = 0; i < report.afterLink.size(); ++i) out += AfterLinkLine(report.afterLink[i], i);
  return out;
}

void ReportRefusal(ToolSystem& tool, const Refusal& refusal) {
  ReportError(tool,
              "a link with this command line is refused, and the linker does not run. The "
              "link reports:");
  const std::string lines = ReportLines(refusal.Report());
  std::string out;
  // Drops each carriage return and keeps the rest, so a "\r\n" goes out as "\n".
  for (const char c : lines) {
    if (c != '\r') out += c;
  }
  tool.console.WriteError(out);
}

}  // namespace quillmere
