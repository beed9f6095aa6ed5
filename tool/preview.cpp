/*
 * Previews a link by running its real start and configuration step against a PreviewPlatform,
 * which records message boxes and clipboard text and refuses to start processes. Preview then
 * gathers the outcome from the Globals, the recorded boxes and the pass results into a
 * PreviewReport. FormatPreview turns that report into text and needs nothing else, so it can run
 * at any time afterwards.
 */
#include "tool/preview.h"

#include <string_view>
#include <utility>

#include "paths/file_tool.h"
#include "runner/runner.h"

namespace quillmere {
namespace {

constexpr uint32_t kAccessDenied = 5;  // what the never-used process services answer

// A text shorter than `head` is no special case: substr stops at its end and the comparison fails.
bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// The three diagnostic dialogs, told apart by the start of their text.
constexpr const char* kReceivedHead = "Received command line:\r";
constexpr const char* kSettingsHead = "Inf File=";
constexpr const char* kTranslatedHead = "Translated command line:\r";

// The dialogs a link would show, named as the user knows them.
std::vector<std::string> DialogNames(const std::vector<std::string>& boxes) {
  std::vector<std::string> names;
  // Boxes keep the order in which they were asked for, and a text that starts with none of the
  // three heads is left out.
  for (const std::string& text : boxes) {
    if (StartsWith(text, kReceivedHead)) {
      names.push_back("Received command line");
    } else if (StartsWith(text, kSettingsHead)) {
      names.push_back("Settings");
    } else if (StartsWith(text, kTranslatedHead)) {
      names.push_back("Translated command line");
    }
  }
  return names;
}

std::string Joined(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string out;
  // The comma depends on what is already in `out`, so none leads: "Remove" and "Append" give
  // "Remove, Append".
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// The passes that changed the line, by the sections of Quillmere.inf that
// hold their rules, in the order they run.
std::string ChangedBy(const PassResults& passes) {
  // The order of this table is the order of the output.
  const std::pair<bool, const char*> named[] = {{passes.replaceObjects, "ReplaceObj"},
                                                {passes.replaceOptions, "ReplaceOpt"},
                                                {passes.removeEntries, "Remove"},
                                                {passes.insertEntries, "Insert"},
                                                {passes.appendEntries, "Append"}};
  std::vector<std::string> names;
  for (const auto& [changed, section] : named) {
    if (changed) names.push_back(section);
  }
  return Joined(names);
}

}  // namespace

// Keeps the text for DialogNames, which recognises a dialog by it; caption and style are not used.
int PreviewPlatform::MessageBox(const std::string& text, const std::string&, unsigned) {
  boxes.push_back(text);
  return kIdOk;
}

// Setting the optional is what marks the copy: even an empty text counts as copied.
bool PreviewPlatform::SetClipboardText(const std::string& text) {
  clipboard = text;
  return true;
}

HandleResult PreviewPlatform::CreateLogFile(const std::string&) { return {0, kAccessDenied}; }
HandleResult PreviewPlatform::DuplicateInheritable(Handle) { return {0, kAccessDenied}; }
CallResult PreviewPlatform::SetStdOutput(Handle) { return {false, kAccessDenied}; }
CallResult PreviewPlatform::SetStdError(Handle) { return {false, kAccessDenied}; }
HandleResult PreviewPlatform::StartProcess(const ProcessStart&) { return {0, kAccessDenied}; }
ProcessWait PreviewPlatform::WaitForProcess(Handle, int32_t) {
  return {ProcessWait::Outcome::kFailed, 0, kAccessDenied};
}

PreviewReport Preview(Platform& os, ToolSystem& sys, const std::string& linkerDir,
                      const std::string& sLine) {
  PreviewPlatform view(os, AddBackslash(linkerDir) + "LINK.EXE", sLine);
  Globals g;
  PassResults passes;
  // A link up to the launch of the linker. No box is ever cancelled here
  // (each answers OK), so the step always gets to the passes.
  std::string cmdLine = PrepareRun(g, view);
  // Needs the line and the state that PrepareRun produced, so the two calls cannot change places.
  // The report below is read from `g` and `passes` after this step.
  RunConfigurationStep(g, view, cmdLine, &passes);
  // Redirection without a file to write to is reported as off.
  if (g.OutFile.empty()) g.Redirect = false;

  PreviewReport report;
  // An empty InfFile is the sign that no configuration was found; FormatPreview then puts a notice
  // above the usual items.
  report.configFound = !g.InfFile.empty();
  report.infFile = g.InfFile;
  report.linker = g.Linker;
  report.redirect = g.Redirect;
  report.outFile = g.OutFile;
  report.linkerTimeout = g.LinkerTimeout;
  report.dialogs = DialogNames(view.boxes);
  report.clipboard = view.clipboard.has_value();
  report.passes = passes;
  report.commandLine = cmdLine;
  // What the linker reads behind its own path.
  report.arguments = sys.SplitCommandLine(LinkerCommandLine(g.Linker, cmdLine));
  // Drops the linker's own path, the first item. The test is needed because erasing begin() of an
  // empty vector is undefined.
  if (!report.arguments.empty()) report.arguments.erase(report.arguments.begin());
  return report;
}

std::string FormatPreview(const PreviewReport& report) {
  std::string out;
  if (!report.configFound) {
    out += "No Quillmere.inf found: the command line goes to the linker unchanged.\n";
  }
  out += "Inf File=" + report.infFile + "\n";
  out += "Linker=" + report.linker + "\n";
  out += std::string("Redirect=") + (report.redirect ? "True" : "False") + "\n";
  out += "OutFile=" + report.outFile + "\n";
  out += "LinkerTimeout=" + std::to_string(report.linkerTimeout) + "\n";
  std::vector<std::string> dialogs = report.dialogs;
  // The mark goes on the first dialog's name, in a copy because the report is const. Without a
  // dialog there is no name to carry it, and the copy goes unmentioned.
  if (report.clipboard && !dialogs.empty()) dialogs.front() += " (copied to the clipboard)";
  out += "Dialogs=" + Joined(dialogs) + "\n";
  out += "Changed by=" + ChangedBy(report.passes) + "\n";
  out += "Command line=" + report.commandLine + "\n";
  // Arguments are numbered from 1 in the output.
  for (size_t i = 0; i < report.arguments.size(); ++i) {
    out += "Argument " + std::to_string(i + 1) + "=" + report.arguments[i] + "\n";
  }
  return out;
}

}  // namespace quillmere
