#include "startup/link_plan.h"

#include <exception>
#include <iterator>
#include <utility>

#include "config/config_file.h"
#include "config/keys.h"
#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/product.h"
#include "platform/text.h"
#include "rewrite/passes.h"
#include "startup/after_link.h"
#include "startup/exports_step.h"
#include "startup/image_step.h"
#include "startup/link_record.h"
#include "startup/refusal.h"
#include "startup/unattended.h"
#include "tokenizer/linker_line.h"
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

// Every pass runs, each on the list the one before left it.
Changes RunPasses(TokenList& tokens, const ConfigFile& file, Platform& os) {
  Changes all;
  PassRoles roles(os);
  for (const PassRow& pass : Passes()) Append(all, pass.run(tokens, file, roles));
  return all;
}

// Shows one dialog and records it; true when the user pressed Cancel. Only
// the Cancel button stops the run: a box that could not be shown at all (0
// or -1) lets the link go ahead.
bool Cancelled(Platform& os, LinkPlan& plan, DialogKind kind, std::string text) {
  const bool cancel = os.ui.MessageBox(text, kAppTitle, kDialogStyle) == kIdCancel;
  plan.dialogs.push_back({kind, std::move(text)});
  plan.cancelled = cancel;
  return cancel;
}

// Where `file` sets `key` of `section`; none where it does not and the
// default applies.
std::optional<ValueSource> SourceOf(const ConfigFile& file, const std::string& section,
                                    const std::string& key) {
  const std::optional<int> line = file.LineOf(section, key);
  if (!line) return std::nullopt;
  return ValueSource{file.Path(), section, key, *line};
}

std::optional<ValueSource> SourceOf(const ConfigFile& file, Key key) {
  return SourceOf(file, SectionOf(key), NameOf(key));
}

// The configuration step: the file's settings, dialogs and rewriting.
void Configure(Platform& os, const ConfigFile& file, TokenList& tokens, LinkPlan& plan) {
  plan.configFile = file.Path();
  plan.settings = ReadSettings(os, file, plan.settings.linker);
  plan.sources = {SourceOf(file, Key::kLinker), SourceOf(file, Key::kOutFile),
                  SourceOf(file, Key::kLinkerTimeout)};
  plan.image = ReadImageSettings(os, file);
  const std::string received = plan.commandLine;
  if (plan.settings.showCmd && !received.empty()) {
    // A clipboard held by another program only costs the copy.
    os.ui.SetClipboardText(received);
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
  const CodePage cp = os.locale.AnsiCodePage();
  if (plan.image.edit.Has(Key::kDynamicBase)) {
    const std::string passed = plan.changes.empty() ? received : tokens.Rebuild(cp);
    Append(plan.changes,
           AddRelocations(tokens, LinkerLine(os.files, os.places, os.locale, passed), plan.image));
  }
  Append(plan.changes, PlanExports(os, file, tokens, plan.exports));
  if (plan.changes.empty()) return;  // the line stays exactly as received
  const Change& first = plan.changes.front();
  plan.firstRule = SourceOf(file, std::string(SectionName(first.pass)), first.entry);
  plan.commandLine = tokens.Rebuild(cp);
  if (verbose) {
    Cancelled(os, plan, DialogKind::kTranslatedCommandLine,
              "Translated command line:\r" + plan.commandLine);
  }
}

std::string UnrestedText(const LinkPlan& plan) {
  return plan.configFile + " was still being written after " + std::to_string(plan.configWaitMs) +
         " ms; the link went ahead with the last version of it that was read whole. If the "
         "link should use the finished file, link again once the file is saved.";
}

// Reports what Main did not expect as any failure is reported; the report.
std::string ReportUnexpectedFailure(Platform& os, const std::string& what) noexcept {
  try {
    UnattendedInterface unattended(os);
    Platform reporting = os.With(unattended);
    return ShowError(reporting, std::string(" in ") + kAppTitle,
                     static_cast<int32_t>(kWin32InternalError),
                     std::string(kAppTitle) + " stopped on an unexpected failure (" + what +
                         "), and the link did not finish. Link again; if it fails the same way, "
                         "report it with the command line and the Quillmere.inf of the link.");
  } catch (...) {
    // Nothing is left to report with; the exit code still tells the failure.
    return {};
  }
}

}  // namespace

std::string_view CommandLineTail(std::string_view line) { return line.substr(TailStart(line)); }

LinkRequest LinkPlan::Request() const {
  const bool toLog = settings.redirect && !settings.outFile.empty();
  return {settings.linker,        commandLine,     toLog ? settings.outFile : std::string(),
          settings.linkerTimeout, changes.empty(), sources};
}

LinkPlan PlanLink(Platform& os, std::string_view received, const std::string& programDirectory) {
  LinkPlan plan;
  plan.settings = DefaultSettings(AddBackslash(os.locale.AnsiCodePage(), programDirectory) +
                                  kDefaultLinkerName);
  plan.commandLine = std::string(received);
  TokenList tokens;
  tokens.Tokenize(received);
  ConfigSearch search = FindConfigFile(os, tokens, programDirectory);
  plan.searched = std::move(search.searched);
  std::optional<ConfigFile>& file = search.file;
  if (!file) return plan;
  // Every read of the link comes from one version of the file. A file that
  // is there but held by another program would read as empty: the link would
  // go ahead without the user's rules.
  const SnapshotTaken snapshot = file->TakeSnapshot();
  plan.configWaitMs = snapshot.waitedMs;
  plan.configRested = snapshot.rested;
  if (!snapshot.result.ok) {
    plan.configFile = file->Path();
    plan.configUnreadable = snapshot.result.error;
    return plan;
  }
  Configure(os, *file, tokens, plan);
  return plan;
}

namespace {

// The run of the plan; none when the user cancelled: nothing is linked, and
// the process ends with 0.
std::optional<LinkResult> Link(Platform& os, const LinkPlan& plan) {
  if (plan.cancelled) return std::nullopt;
  if (const std::optional<Refusal> refusal = RefusalOf(os, plan)) return ShowRefusal(os, *refusal);
  if (std::optional<LinkResult> failed = WriteExportsFile(os, plan)) return failed;
  return RunLinker(os, plan.Request());
}

// The link, up to its record; `commandLine` and `plan` as far as it got.
uint32_t RunAndRecord(Platform& system, LinkRecorder& recorder, std::string& commandLine,
                      LinkPlan& plan) {
  UnattendedInterface unattended(system);
  Platform os = system.With(unattended);
  commandLine = os.processes.RawCommandLine();
  const std::string_view received = CommandLineTail(commandLine);
  plan = PlanLink(os, received, ExecutableDirectory(os));
  if (!plan.configRested) unattended.Notice(UnrestedText(plan));
  plan.imageBefore = NoteImageBefore(os, plan);
  std::optional<LinkResult> result = Link(os, plan);
  AfterLinkReport after;
  if (result) result = RunAfterLink(os, plan, *result, after);
  const uint32_t exitCode = result ? result->exitCode : 0;
  recorder.Finish(plan, received, result, exitCode, after);
  return exitCode;
}

// What the link did not expect: reported, and recorded as a failed link.
uint32_t FailedUnexpectedly(Platform& os, LinkRecorder& recorder, const std::string& commandLine,
                            const LinkPlan& plan, const std::string& what) noexcept {
  const std::string report = ReportUnexpectedFailure(os, what);
  try {
    recorder.Finish(plan, CommandLineTail(commandLine),
                    LinkResult(kWin32InternalError, LinkOutcome::kFailed, report),
                    kWin32InternalError);
  } catch (...) {
    // Out of memory: the report and the exit code tell the failure.
  }
  return kWin32InternalError;
}

}  // namespace

uint32_t Main(Platform& system) {
  // Every link that starts leaves its record, one that fails unexpectedly too.
  LinkRecorder recorder(system);
  std::string commandLine;
  LinkPlan plan;
  try {
    return RunAndRecord(system, recorder, commandLine, plan);
  } catch (const std::exception& e) {
    return FailedUnexpectedly(system, recorder, commandLine, plan, e.what());
  } catch (...) {
    return FailedUnexpectedly(system, recorder, commandLine, plan, "of an unknown kind");
  }
}

uint32_t GuardedMain(Platform& os) noexcept {
  try {
    return Main(os);
  } catch (const std::exception& e) {
    ReportUnexpectedFailure(os, e.what());
  } catch (...) {
    ReportUnexpectedFailure(os, "of an unknown kind");
  }
  return kWin32InternalError;
}

}  // namespace quillmere
