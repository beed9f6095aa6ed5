/*
 * Turns stored link records into text or JSON for the user and tells why what is shown may be out
 * of date. ShowLast and LastRecord take the same path: probe the folder, load the newest records,
 * report the files passed over, then report when links are not being recorded, so that warnings
 * come before the result. FormatRecord builds one record as key=value lines below a header and
 * converts paths and command lines from UTF-8 to the ANSI code page on the way. Complaints go
 * through ReportError and results to the console, which keeps JSON output free of other text.
 */
#include "tool/last/last.h"

#include <algorithm>
#include <vector>

#include "tool/common/report.h"

namespace quillmere {
namespace {

// A failure's code means something to the system; a linker's own does not,
// and a refusal's reason is its message.
bool SystemExplains(const std::string& outcome) {
  return outcome == kOutcomeTimedOut || outcome == kOutcomeFailed;
}

// One line for each line of `text` that is not blank, behind `key`.
std::string EachLine(Platform& os, const std::string& key, const std::string& text) {
  std::string out;
  size_t start = 0;
  // The bound includes text.size(), so that what follows the last line feed gets its pass too. A
  // text of "a", a line feed, another line feed and "b" is read from 0, 2 and 3: "a" is kept, the
  // blank line dropped, "b" kept; start is then 5, past the size of 4, and the loop ends.
  while (start <= text.size()) {
    // On the last line find gives npos, which min cuts back to the length of the text, so end + 1
    // cannot wrap round.
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string::npos)
      out += key + "=" + os.locale.Utf8ToAnsi(line) + "\n";
    start = end + 1;
  }
  return out;
}

std::string Header(Platform& os, const LinkRecord& r) {
  std::string header = "Link of " + r.time + " in " + os.locale.Utf8ToAnsi(r.directory) + ": " +
                       r.outcome + ", exit code " + std::to_string(r.exitCode);
  // The brackets are left out when the system has no words for the code.
  if (SystemExplains(r.outcome)) {
    const std::string meaning = SystemWords(os, r.exitCode);
    if (!meaning.empty()) header += " (" + meaning + ")";
  }
  return header + ", " + std::to_string(r.milliseconds) + " ms\n";
}

// Keeps a missing text missing, since ChangeText tells an addition from a removal by which side is
// absent.
std::optional<std::string> Ansi(Platform& os, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return os.locale.Utf8ToAnsi(*text);
}

// Each file passed over, newer than what is shown, on standard error.
void ReportSkipped(ToolSystem& tool, Platform& os, const std::vector<SkippedRecord>& skipped) {
  // With an error of 0 there is no system code to explain, so the message ends after the problem
  // itself.
  for (const SkippedRecord& s : skipped) {
    ReportError(tool, "passed over " + s.path + ": " + s.problem +
                          (s.error != 0 ? " (" + SystemError(os, s.error) + ")" : "") + ".");
  }
}

// Records cannot be written now: what is recorded may not be the last link.
void ReportNotRecorded(ToolSystem& tool, Platform& os, const RecordFolderState& state, bool shown) {
  ReportError(tool, "links are not recorded now: " + RecordFolderProblem(os, state) +
                        (shown ? ". The link shown is the last one recorded, which may not be the "
                                 "last link."
                               : "."));
}

// With --json the message goes to standard error, so that a program reading the output meets no
// line that is not an object.
void ShowNoRecord(ToolSystem& tool, const LastCall& call, const std::string& folder) {
  const std::string message = "No link recorded in " + folder + " yet.";
  if (call.json) {
    ReportError(tool, message);
  } else {
    tool.console.Write(message + "\n");
  }
}

// One file that cannot be removed does not hide the rest: each failure is named, the count of
// those removed is still printed, and the result is kFailed.
ToolExit Clear(ToolSystem& tool, Platform& os, const std::string& folder) {
  const ClearResult cleared = ClearRecords(os);
  for (const std::string& path : cleared.failed)
    ReportError(tool, "cannot remove " + path + "; close what holds it and try again.");
  tool.console.Write("Removed " + std::to_string(cleared.removed) + " record(s) of links from " +
                     folder + ".\n");
  return cleared.failed.empty() ? ToolExit::kDone : ToolExit::kFailed;
}

}  // namespace

// The sides that are present pick the wording: both make a replacement, before alone a removal,
// anything else an addition. position counts from 0 and is shown from 1, so 2 reads "token 3".
// Nothing is converted here, so the texts must come in the code page they are to be printed in.
std::string ChangeText(std::string_view pass, const std::string& entry,
                       const std::optional<std::string>& before,
                       const std::optional<std::string>& after, int32_t position) {
  std::string text = std::string(pass) + " " + entry + ": ";
  if (before && after) return text + *before + " -> " + *after;
  if (before) return text + *before + " removed";
  return text + after.value_or("") + " added as token " + std::to_string(position + 1);
}

std::string LookedInLine(const SearchedPlace& place) {
  return "Looked in=" + place.path + (place.found ? " (found)\n" : " (not there)\n");
}

std::string FormatRecord(Platform& os, const LinkRecord& r) {
  std::string out = Header(os, r);
  if (r.message) out += EachLine(os, "Message", *r.message);
  out += "Quillmere=" + os.locale.Utf8ToAnsi(r.program) + "\n";
  out += "Received=" + os.locale.Utf8ToAnsi(r.received) + "\n";
  // LookedInLine ends its own line and converts nothing, so it gets a copy of the place with the
  // path already in ANSI.
  for (const SearchedPlace& place : r.searched)
    out += LookedInLine({os.locale.Utf8ToAnsi(place.path), place.found});
  out += r.config ? "Inf File=" + os.locale.Utf8ToAnsi(*r.config) + "\n"
                  : std::string("Inf File=none: no Quillmere.inf in the places looked in\n");
  if (!r.configRested) {
    out += "Inf File still being written: after " + std::to_string(r.configWaitMs) +
           " ms the link read the last version that read whole; link again once it is saved\n";
  }
  for (const RecordedChange& c : r.changes) {
    out += "Change=" +
           ChangeText(c.pass, os.locale.Utf8ToAnsi(c.entry), Ansi(os, c.before), Ansi(os, c.after),
                      c.position) +
           "\n";
  }
  // Without an Inf File the "none" line above already explains why nothing changed, so this is
  // said only when one was read.
  if (r.config && r.changes.empty()) out += "Change=none: the linker got the line as received\n";
  out += "Linker=" + os.locale.Utf8ToAnsi(r.linker) + "\n";
  out += "Command line=" + os.locale.Utf8ToAnsi(r.commandLine) + "\n";
  out += "Log=" + (r.log ? os.locale.Utf8ToAnsi(*r.log) : std::string("none")) + "\n";
  // The lines as the linker wrote them, blank ones too.
  if (r.outputTail) {
    for (const std::string& line : *r.outputTail)
      out += "Output=" + os.locale.Utf8ToAnsi(line) + "\n";
  }
  // Commands are numbered from 1 for the reader; a reportMs of 0 leaves out the words about the
  // report.
  for (size_t i = 0; i < r.afterLink.size(); ++i) {
    const RecordedCommand& c = r.afterLink[i];
    out += "AfterLink " + std::to_string(i + 1) + "=" + os.locale.Utf8ToAnsi(c.commandLine) +
           ": exit code " + std::to_string(c.exitCode) + ", " + std::to_string(c.milliseconds) +
           " ms" +
           (c.reportMs ? ", then its report open " + std::to_string(c.reportMs) + " ms" : "") +
           "\n";
  }
  return out;
}

// Gives the first cause that applies. The missing folder has to be tested before the others,
// because the later messages read *state.folder.
std::string RecordFolderProblem(Platform& os, const RecordFolderState& state) {
  if (!state.folder) return "LOCALAPPDATA is not set";
  if (!state.on) return std::string(kHistoryVariable) + "=0 turns the record off";
  if (!state.made.ok)
    return "the folder " + *state.folder + " cannot be made (" + SystemError(os, state.made.error) +
           ")";
  if (!state.written.ok)
    return "no file can be written in " + *state.folder + " (" +
           SystemError(os, state.written.error) + ")";
  return "";
}

std::string RecordFolderLine(Platform& os) {
  const RecordFolderState state = ProbeRecordFolder(os);
  if (state.Writable())
    return "Record of links: kept in " + *state.folder + " ('QuillmereTool last' shows it).\n";
  return "Record of links: not kept for this user: " + RecordFolderProblem(os, state) + ".\n";
}

std::optional<LinkRecord> LastRecord(ToolSystem& tool, Platform& os) {
  const RecordFolderState state = ProbeRecordFolder(os);
  LoadedRecords loaded = LoadRecords(os, 1);
  ReportSkipped(tool, os, loaded.skipped);
  if (!state.Writable()) ReportNotRecorded(tool, os, state, !loaded.records.empty());
  if (loaded.records.empty()) {
    ReportError(tool,
                "no link is recorded yet; link once, or give the line with -- or --line-file.");
    return std::nullopt;
  }
  // Naming the time lets the user see which link's line is used when a newer one may exist.
  if (!loaded.skipped.empty() || !state.Writable())
    ReportError(tool, "taking the line of the link of " + loaded.records[0].time +
                          ", the last one that can be read.");
  // loaded is local and not const, so the record can be moved out instead of copied with its texts
  // and lists.
  return std::move(loaded.records[0]);
}

// kFailed when what is shown may not be the newest links: a newer record was
// passed over, or links are not recorded now.
ToolExit ShowLast(ToolSystem& tool, Platform& os, const LastCall& call) {
  const std::optional<std::string> folder = RecordFolder(os);
  if (!folder) {
    return Fail(tool, ToolExit::kFailed,
                "LOCALAPPDATA is not set, so there is no record of links to read.");
  }
  // Clearing comes before the probe and the load, so it gives no warning about unreadable records
  // or links not being recorded.
  if (call.clear) return Clear(tool, os, *folder);
  const RecordFolderState state = ProbeRecordFolder(os);
  const LoadedRecords loaded = LoadRecords(os, call.count);
  ReportSkipped(tool, os, loaded.skipped);
  if (!state.Writable()) ReportNotRecorded(tool, os, state, !loaded.records.empty());
  const bool whole = loaded.skipped.empty() && state.Writable();
  // Finding nothing is a success when no file was passed over and links can be recorded. Files
  // that are there but unreadable get their own message and kFailed.
  if (loaded.records.empty()) {
    if (!loaded.skipped.empty()) {
      ReportError(tool, "no record of a link in " + *folder + " can be read.");
    } else {
      ShowNoRecord(tool, call, *folder);
    }
    return whole ? ToolExit::kDone : ToolExit::kFailed;
  }
  for (size_t i = 0; i < loaded.records.size(); ++i) {
    if (call.json) {
      tool.console.Write(RecordToJson(loaded.records[i]) + "\n");
    } else {
      // The blank line goes between records, so a single one prints without it.
      tool.console.Write((i > 0 ? "\n" : "") + FormatRecord(os, loaded.records[i]));
    }
  }
  return whole ? ToolExit::kDone : ToolExit::kFailed;
}

}  // namespace quillmere
