#include "tool/preview.h"

#include <cctype>
#include <memory>
#include <string_view>

#include "config/config_file.h"
#include "paths/file_tool.h"
#include "startup/startup.h"

namespace quillmere {
namespace {

constexpr uint32_t kAccessDenied = 5;  // what the never-used process services answer

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// The three diagnostic dialogs, told apart by the start of their text.
constexpr const char* kReceivedHead = "Received command line:\r";
constexpr const char* kSettingsHead = "Inf File=";
constexpr const char* kTranslatedHead = "Translated command line:\r";

void ReadDialogs(const PreviewPlatform& view, bool verbose, PreviewReport& report) {
  for (const std::string& text : view.boxes) {
    if (StartsWith(text, kReceivedHead)) {
      report.dialogs.push_back("Received command line");
    } else if (StartsWith(text, kSettingsHead)) {
      if (verbose) report.dialogs.push_back("Settings");
    } else if (StartsWith(text, kTranslatedHead)) {
      report.rewritten = true;
      if (verbose) report.dialogs.push_back("Translated command line");
    }
  }
}

std::string Joined(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::string ChangedBy(const PreviewReport& report) {
  if (!report.passes) return report.rewritten ? "one or more passes" : "none";
  std::vector<std::string> names;
  for (size_t i = 0; i < kPassSections.size(); ++i) {
    if ((*report.passes)[i]) names.push_back(kPassSections[i]);
  }
  return Joined(names);
}

}  // namespace

std::string PreviewPlatform::ProfileString(const std::string& section, const std::string& key,
                                           const std::string& file) {
  // A step without dialogs rejoins the line silently. Answering Verbose=1
  // makes it ask for the "Translated command line" box exactly when it
  // rejoined; the file's own Verbose is read separately for the report.
  if (SameText(section, "Options") && SameText(key, "Verbose")) return "1";
  return os_.ProfileString(section, key, file);
}

int PreviewPlatform::MessageBox(const std::string& text, const std::string&, unsigned) {
  boxes.push_back(text);
  return kIdOk;
}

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
  PreviewPlatform view(os, AddBackslash(linkerDir) + "LINK.EXE");
  Globals g;
  std::string cmdLine = sLine;
  // The start-up of LINK.EXE up to the launch: defaults, token list, the
  // configuration step (never cancelled here: every box answers OK), and the
  // log switched off without a log file.
  g.Linker = AddBackslash(ExecutableDirectory(view)) + "LINK0.EXE";
  g.Tokens = std::make_unique<CTokenizer>();
  g.Tokens->Tokenize(cmdLine);
  g.LinkerTimeout = 60000;
  RunConfigurationStep(g, view, cmdLine);
  if (g.OutFile.empty()) g.Redirect = false;

  PreviewReport report;
  report.configFound = !g.InfFile.empty();
  report.infFile = g.InfFile;
  report.linker = g.Linker;
  report.redirect = g.Redirect;
  report.outFile = g.OutFile;
  report.linkerTimeout = g.LinkerTimeout;
  const bool verbose = report.configFound && ReadConfigBool(g, os, "Options", "Verbose", false);
  ReadDialogs(view, verbose, report);
  report.clipboard = view.clipboard.has_value();
  report.commandLine = cmdLine;
  // The runner starts the linker with its quoted path in front of the line.
  report.arguments = sys.SplitCommandLine('"' + g.Linker + "\" " + cmdLine);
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
  if (report.clipboard && !dialogs.empty()) dialogs.front() += " (copied to the clipboard)";
  out += "Dialogs=" + Joined(dialogs) + "\n";
  out += "Changed by=" + ChangedBy(report) + "\n";
  out += "Command line=" + report.commandLine + "\n";
  for (size_t i = 0; i < report.arguments.size(); ++i) {
    out += "Argument " + std::to_string(i + 1) + "=" + report.arguments[i] + "\n";
  }
  return out;
}

}  // namespace quillmere
