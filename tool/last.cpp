/*
 * Prints the recorded links as text or JSON, or removes them. ShowLast finds the folder of the
 * record first, then either clears it or loads as many records as asked for and writes them in
 * turn. For text, FormatRecord turns the UTF-8 of paths and command lines into the ANSI code page;
 * for JSON the record is handed on as it is. An empty record counts as success.
 */
#include "tool/last.h"

#include <vector>

#include "tool/report.h"

namespace quillmere {
namespace {

// A failure's code means something to the system; a linker's own does not.
bool SystemExplains(const std::string& outcome) {
  return outcome == kOutcomeTimedOut || outcome == kOutcomeRefused || outcome == kOutcomeFailed;
}

std::string Header(Platform& os, const LinkRecord& r) {
  std::string header = "Link of " + r.time + " in " + os.Utf8ToAnsi(r.directory) + ": " +
                       r.outcome + ", exit code " + std::to_string(r.exitCode);
  if (SystemExplains(r.outcome)) {
    const std::string meaning = SystemWords(os, r.exitCode);
    // Without words for the code, the number stands alone.
    if (!meaning.empty()) header += " (" + meaning + ")";
  }
  return header + ", " + std::to_string(r.milliseconds) + " ms\n";
}

// A missing text stays missing, because ChangeText tells an addition from a removal by which side
// is absent.
std::optional<std::string> Ansi(Platform& os, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return os.Utf8ToAnsi(*text);
}

ToolExit ShowNoRecord(ToolSystem& sys, Platform& os, const ToolCall& call,
                      const std::string& folder) {
  std::string message = "No link recorded in " + folder + " yet.";
  if (!RecordingOn(os)) message += std::string(" The record is off: ") + kHistoryVariable + "=0.";
  // A caller that asked for JSON should not find a plain sentence among the records, so the
  // message goes out as a report.
  if (call.json) {
    ReportError(sys, message);
  } else {
    sys.Write(message + "\n");
  }
  return ToolExit::kDone;
}

ToolExit Clear(ToolSystem& sys, Platform& os, const std::string& folder) {
  const ClearResult cleared = ClearRecords(os);
  // One file that is held does not stop the report: each failure is named, the count of those
  // removed still follows, and kFailed says that some stayed.
  for (const std::string& path : cleared.failed)
    ReportError(sys, "cannot remove " + path + "; close what holds it and try again.");
  sys.Write("Removed " + std::to_string(cleared.removed) + " record(s) of links from " + folder +
            ".\n");
  return cleared.failed.empty() ? ToolExit::kDone : ToolExit::kFailed;
}

}  // namespace

std::string ChangeText(std::string_view pass, const std::string& entry,
                       const std::optional<std::string>& before,
                       const std::optional<std::string>& after, int32_t position) {
  std::string text = std::string(pass) + " " + entry + ": ";
  // Both texts mean a replacement, `before` alone a removal, anything else an addition. Only an
  // addition shows its position, counted from 1: position 2 reads "added as token 3".
  if (before && after) return text + *before + " -> " + *after;
  if (before) return text + *before + " removed";
  return text + after.value_or("") + " added as token " + std::to_string(position + 1);
}

std::string FormatRecord(Platform& os, const LinkRecord& r) {
  std::string out = Header(os, r);
  out += "Quillmere=" + os.Utf8ToAnsi(r.program) + "\n";
  out += "Received=" + os.Utf8ToAnsi(r.received) + "\n";
  for (const RecordedPlace& place : r.searched)
    out += "Looked in=" + os.Utf8ToAnsi(place.path) + (place.found ? " (found)" : " (not there)") +
           "\n";
  out += r.config ? "Inf File=" + os.Utf8ToAnsi(*r.config) + "\n"
                  : std::string("Inf File=none: no Quillmere.inf in the places looked in\n");
  for (const RecordedChange& c : r.changes) {
    out += "Change=" +
           ChangeText(c.pass, os.Utf8ToAnsi(c.entry), Ansi(os, c.before), Ansi(os, c.after),
                      c.position) +
           "\n";
  }
  // Without a Quillmere.inf this line is left out, as the Inf File line already explains why
  // nothing changed.
  if (r.config && r.changes.empty()) out += "Change=none: the linker got the line as received\n";
  out += "Linker=" + os.Utf8ToAnsi(r.linker) + "\n";
  out += "Command line=" + os.Utf8ToAnsi(r.commandLine) + "\n";
  out += "Log=" + (r.log ? os.Utf8ToAnsi(*r.log) : std::string("none")) + "\n";
  for (size_t i = 0; i < r.afterLink.size(); ++i) {
    const RecordedCommand& c = r.afterLink[i];
    out += "AfterLink " + std::to_string(i + 1) + "=" + os.Utf8ToAnsi(c.commandLine) +
           ": exit code " + std::to_string(c.exitCode) + ", " + std::to_string(c.milliseconds) +
           " ms\n";
  }
  return out;
}

ToolExit ShowLast(ToolSystem& sys, Platform& os, const ToolCall& call) {
  const std::optional<std::string> folder = RecordFolder(os);
  if (!folder) {
    return Fail(sys, ToolExit::kFailed,
                "LOCALAPPDATA is not set, so there is no record of links to read.");
  }
  // Clearing comes before loading, so `count` and `json` have no effect on it.
  if (call.clear) return Clear(sys, os, *folder);
  const std::vector<LinkRecord> records = LoadRecords(os, call.count);
  if (records.empty()) return ShowNoRecord(sys, os, call, *folder);
  for (size_t i = 0; i < records.size(); ++i) {
    if (call.json) {
      sys.Write(RecordToJson(records[i]) + "\n");
    } else {
      // The blank line precedes each record but the first, so it only ever separates two.
      sys.Write((i > 0 ? "\n" : "") + FormatRecord(os, records[i]));
    }
  }
  return ToolExit::kDone;
}

}  // namespace quillmere
