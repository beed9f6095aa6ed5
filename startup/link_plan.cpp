#include "startup/link_plan.h"

#include <iterator>
#include <utility>

#include "config/config_file.h"
#include "paths/paths.h"
#include "platform/product.h"
#include "platform/text.h"
#include "rewrite/passes.h"
#include "startup/unattended.h"
#include "tokenizer/token_list.h"

namespace quillmere {
namespace {

constexpr unsigned kDialogStyle = kMbOkCancel | kMbIconInformation;

std::string SettingsText(const std::string& configFile, const Settings& s) {
  return "Inf File=" + configFile + "\rLinker=" + s.linker +
         "\rRedirect=" + (s.redirect ? "True" : "False") + "\rOutFile=" + s.outFile;
}

void Append(Changes& all, Changes made) {
  all.insert(all.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

// All five passes run, each on the list the one before left it.
Changes RunPasses(TokenList& tokens, const ConfigFile& file, Platform& os) {
  Changes all = ReplaceObjects(tokens, file, os);
  Append(all, ReplaceOptions(tokens, file));
  Append(all, RemoveEntries(tokens, file, os));
  Append(all, AddEntries(tokens, file, os, Placement::kInsert));
  Append(all, AddEntries(tokens, file, os, Placement::kAppend));
  return all;
}

// Shows one dialog and records it; true when the user pressed Cancel. Only
// the Cancel button stops the run: a box that could not be shown at all (0
// or -1) lets the link go ahead.
bool Cancelled(Platform& os, LinkPlan& plan, DialogKind kind, std::string text) {
  const bool cancel = os.MessageBox(text, kAppTitle, kDialogStyle) == kIdCancel;
  plan.dialogs.push_back({kind, std::move(text)});
  plan.cancelled = cancel;
  return cancel;
}

// The configuration step: the file's settings, dialogs and rewriting.
void Configure(Platform& os, const ConfigFile& file, TokenList& tokens, LinkPlan& plan) {
  plan.configFile = file.Path();
  plan.settings = ReadSettings(os, file, plan.settings.linker);
  const std::string received = plan.commandLine;
  if (file.ReadBool("Options", "ShowCmd", false) && !received.empty()) {
    // A clipboard held by another program only costs the copy.
    os.SetClipboardText(received);
    plan.copiedToClipboard = true;
    if (Cancelled(os, plan, DialogKind::kReceivedCommandLine,
                  "Received command line:\r" + received))
      return;
  }
  const bool verbose = plan.settings.verbose;
  if (verbose &&
      Cancelled(os, plan, DialogKind::kSettings, SettingsText(file.Path(), plan.settings)))
    return;
  plan.changes = RunPasses(tokens, file, os);
  if (plan.changes.empty()) return;  // the line stays exactly as received
  plan.commandLine = tokens.Rebuild(os.AnsiCodePage());
  if (verbose) {
    Cancelled(os, plan, DialogKind::kTranslatedCommandLine,
              "Translated command line:\r" + plan.commandLine);
  }
}

}  // namespace

PassResults Summarize(const Changes& changes) {
  PassResults r;
  for (const Change& change : changes) {
    switch (change.pass) {
      case Pass::kReplaceObj:
        r.replaceObjects = true;
        break;
      case Pass::kReplaceOpt:
        r.replaceOptions = true;
        break;
      case Pass::kRemove:
        r.removeEntries = true;
        break;
      case Pass::kInsert:
        r.insertEntries = true;
        break;
      case Pass::kAppend:
        r.appendEntries = true;
        break;
    }
  }
  return r;
}

std::string_view CommandLineTail(std::string_view line) {
  // A quoted program name ends at its closing quote, as the C runtime reads
  // it; an unquoted one at the first blank.
  size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) ++i;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  return line.substr(i);
}

LinkRequest LinkPlan::Request() const {
  const bool toLog = settings.redirect && !settings.outFile.empty();
  return {settings.linker, commandLine, toLog ? settings.outFile : std::string(),
          settings.linkerTimeout};
}

LinkPlan PlanLink(Platform& os, std::string_view received, const std::string& programDirectory) {
  LinkPlan plan;
  plan.settings =
      DefaultSettings(AddBackslash(os.AnsiCodePage(), programDirectory) + kDefaultLinkerName);
  plan.commandLine = std::string(received);
  TokenList tokens;
  tokens.Tokenize(received);
  ConfigSearch search = FindConfigFile(os, tokens, programDirectory);
  plan.searched = std::move(search.searched);
  const std::optional<ConfigFile>& file = search.file;
  if (!file) return plan;
  // A file that is there but held by another program would read as empty:
  // the link would go ahead without the user's rules.
  if (const CallResult readable = os.CheckReadable(file->Path()); !readable.ok) {
    plan.configFile = file->Path();
    plan.failure =
        ReportFailedStep(os, " reading configuration file '" + file->Path() + "'", readable.error);
    return plan;
  }
  Configure(os, *file, tokens, plan);
  return plan;
}

uint32_t Main(Platform& system) {
  UnattendedPlatform os(system);
  const LinkPlan plan = PlanLink(os, CommandLineTail(os.RawCommandLine()), ExecutableDirectory(os));
  if (plan.failure != 0) return plan.failure;
  if (plan.cancelled) return 0;  // nothing is linked
  return RunLinker(os, plan.Request()).exitCode;
}

}  // namespace quillmere
