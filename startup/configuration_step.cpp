#include <string>

#include "config/config_file.h"
#include "paths/file_tool.h"
#include "rewrite/passes.h"
#include "startup/startup.h"

namespace quillmere {
namespace {

constexpr const char* kOptions = "Options";
constexpr unsigned kDialogStyle = kMbOkCancel | kMbIconInformation;

// Only the Cancel button stops the run; a box that could not be shown at all
// (0 or -1) lets the link go ahead.
bool Cancelled(Platform& os, const std::string& text) {
  return os.MessageBox(text, kAppTitle, kDialogStyle) == kIdCancel;
}

void ReadLinker(Globals& g, Platform& os) {
  // The expansion is taken whole: a path that grows beyond the system buffer
  // would otherwise be cut and name the wrong program.
  g.Linker = TrimAtNul(os.ExpandEnvironment(ReadConfigString(g, os, kOptions, "Linker", g.Linker)));
}

void ReadLinkerTimeout(Globals& g, Platform& os) {
  int32_t timeout = 0;
  if (ParseWholeNumber(ReadConfigString(g, os, kOptions, "LinkerTimeout", ""), timeout)) {
    g.LinkerTimeout = timeout;
  }
}

// A log name without "\" lies in the configuration file's directory.
void ReadOutFile(Globals& g, Platform& os) {
  g.OutFile = "Link.log";
  const std::string value = ReadConfigString(g, os, kOptions, "OutFile", g.OutFile);
  g.OutFile = value.find('\\') != std::string::npos
                  ? value
                  : AddBackslash(DirectoryPart(os, g.InfFile)) + value;
}

void ReadOptions(Globals& g, Platform& os) {
  ReadLinker(g, os);
  g.Verbose = ReadConfigBool(g, os, kOptions, "Verbose", false);
  g.Redirect = ReadConfigBool(g, os, kOptions, "Redirect", true);
  ReadLinkerTimeout(g, os);
  ReadOutFile(g, os);
}

std::string SettingsText(const Globals& g) {
  return "Inf File=" + g.InfFile + "\rLinker=" + g.Linker +
         "\rRedirect=" + (g.Redirect ? "True" : "False") + "\rOutFile=" + g.OutFile;
}

// All five passes run, each on the list the one before left it.
PassResults RunPasses(Globals& g, Platform& os) {
  PassResults r;
  r.replaceObjects = ReplaceObjects(g, os);
  r.replaceOptions = ReplaceOptions(g, os);
  r.removeEntries = RemoveEntries(g, os);
  r.insertEntries = AddEntries(g, os, true);
  r.appendEntries = AddEntries(g, os, false);
  return r;
}

}  // namespace

bool RunConfigurationStep(Globals& g, Platform& os, std::string& sCmdLine, PassResults* results) {
  if (!FindConfigFile(g, os)) return true;
  ReadOptions(g, os);
  if (ReadConfigBool(g, os, kOptions, "ShowCmd", false) && !sCmdLine.empty()) {
    // A clipboard held by another program only costs the copy.
    os.SetClipboardText(sCmdLine);
    if (Cancelled(os, "Received command line:\r" + sCmdLine)) return false;
  }
  if (g.Verbose && Cancelled(os, SettingsText(g))) return false;
  const PassResults passes = RunPasses(g, os);
  if (results) *results = passes;
  if (!passes.Any()) return true;  // the line stays exactly as received
  sCmdLine = g.Tokens->Rebuild();
  return !(g.Verbose && Cancelled(os, "Translated command line:\r" + sCmdLine));
}

}  // namespace quillmere
