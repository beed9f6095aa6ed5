#include "startup/link_record.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "config/config_file.h"
#include "paths/paths.h"
#include "platform/product.h"
#include "rewrite/passes.h"

namespace quillmere {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPrefix = "link-";
constexpr std::string_view kRecordSuffix = ".json";
constexpr std::string_view kTemporarySuffix = ".tmp";
// Listing the folder costs about as much as writing the record: one link in
// eight, picked by its time and process, looks for old records to remove,
// and removes them only once the folder holds this many more than it keeps.
constexpr uint64_t kPruneOneIn = 8;
constexpr size_t kPruneSlack = 10;

Json Nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::optional<std::string> NullableText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

Json ChangeToJson(const RecordedChange& change) {
  return Json{{"pass", change.pass},
              {"entry", change.entry},
              {"before", Nullable(change.before)},
              {"after", Nullable(change.after)},
              {"position", change.position}};
}

RecordedChange ChangeFromJson(const Json& j) {
  return {j.at("pass").get<std::string>(), j.at("entry").get<std::string>(),
          NullableText(j.at("before")), NullableText(j.at("after")),
          j.at("position").get<int32_t>()};
}

bool HasSuffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// A file of the record: a finished one, or one still being written.
bool IsRecordFile(std::string_view name) {
  return name.substr(0, kPrefix.size()) == kPrefix &&
         (HasSuffix(name, kRecordSuffix) || HasSuffix(name, kTemporarySuffix));
}

std::string_view Stem(std::string_view name) { return name.substr(0, name.rfind('.')); }

// The finished records in `folder`, newest first: their names sort by time.
std::vector<std::string> RecordNames(Platform& os, const std::string& folder) {
  std::vector<std::string> names;
  for (std::string& name : os.FileNames(folder)) {
    if (IsRecordFile(name) && HasSuffix(name, kRecordSuffix)) names.push_back(std::move(name));
  }
  std::sort(names.rbegin(), names.rend());
  return names;
}

// A name that sorts by the time the link ended and that no other link takes
// at the same moment: the UTC milliseconds and the process id.
struct Stamp {
  uint64_t utcMs;
  uint32_t processId;
  std::string Stem() const {
    char stem[48];
    std::snprintf(stem, sizeof stem, "link-%015llu-%010lu", static_cast<unsigned long long>(utcMs),
                  static_cast<unsigned long>(processId));
    return stem;
  }
  // Process ids are multiples of four.
  bool Prunes() const { return ((utcMs ^ (processId >> 2)) % kPruneOneIn) == 0; }
};

// Removes the records beyond the newest kRecordsKept, and files left half
// written by a link that ended before it could finish its record. Another
// link removing the same files at the same moment only makes a removal fail.
void Prune(Platform& os, const std::string& folder) {
  const std::vector<std::string> records = RecordNames(os, folder);
  if (records.size() <= kRecordsKept + kPruneSlack) return;
  const std::string_view oldestKept = Stem(records[kRecordsKept - 1]);
  for (const std::string& name : os.FileNames(folder)) {
    if (IsRecordFile(name) && Stem(name) < oldestKept) os.RemoveFile(folder + name);
  }
}

const char* OutcomeName(const std::optional<LinkResult>& result) {
  if (!result) return kOutcomeCancelled;
  switch (result->outcome) {
    case LinkOutcome::kLinked:
      return kOutcomeLinked;
    case LinkOutcome::kLinkerFailed:
      return kOutcomeLinkerFailed;
    case LinkOutcome::kTimedOut:
      return kOutcomeTimedOut;
    case LinkOutcome::kRefused:
      return kOutcomeRefused;
    case LinkOutcome::kCommandFailed:
      return kOutcomeCommandFailed;
    case LinkOutcome::kFailed:
      break;
  }
  return kOutcomeFailed;
}

std::optional<std::string> Utf8(Platform& os, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return os.AnsiToUtf8(*text);
}

// An empty path is none.
std::optional<std::string> Utf8Path(Platform& os, const std::string& path) {
  if (path.empty()) return std::nullopt;
  return os.AnsiToUtf8(path);
}

}  // namespace

LinkRecorder::LinkRecorder(Platform& os) : os_(os), on_(RecordingOn(os)) {
  if (!on_) return;
  startTime_ = os.Now();
  startTick_ = os.TickCount();
}

void LinkRecorder::Finish(const LinkPlan& plan, std::string_view received,
                          const std::optional<LinkResult>& result, uint32_t exitCode,
                          const AfterLinkReport& after) noexcept {
  if (!on_) return;
  try {
    LinkRecord r;
    r.time = IsoTime(startTime_);
    r.directory = os_.AnsiToUtf8(os_.CurrentDirectory().value_or(""));
    r.program = os_.AnsiToUtf8(os_.ExecutablePath());
    r.received = os_.AnsiToUtf8(std::string(received));
    for (const SearchedPlace& place : plan.searched)
      r.searched.push_back({os_.AnsiToUtf8(place.path), place.found});
    r.config = Utf8Path(os_, plan.configFile);
    for (const Change& c : plan.changes) {
      r.changes.push_back({std::string(SectionName(c.pass)), os_.AnsiToUtf8(c.entry),
                           Utf8(os_, c.before), Utf8(os_, c.after), c.position});
    }
    const LinkRequest request = plan.Request();
    r.linker = os_.AnsiToUtf8(request.linker);
    r.commandLine = os_.AnsiToUtf8(request.commandLine);
    // A run cancelled or refused before the linker opened no log.
    if (result && result->outcome != LinkOutcome::kRefused) r.log = Utf8Path(os_, request.logFile);
    r.exitCode = exitCode;
    r.outcome = OutcomeName(result);
    r.milliseconds = os_.TickCount() - startTick_;  // across a wrap of the counter too
    for (const RanCommand& c : after.commands)
      r.afterLink.push_back({os_.AnsiToUtf8(c.commandLine), c.exitCode, c.milliseconds});
    SaveRecord(os_, r);
  } catch (...) {
    // Out of memory: the link goes on without its record.
  }
}

std::string RecordToJson(const LinkRecord& r) {
  Json searched = Json::array();
  for (const RecordedPlace& place : r.searched)
    searched.push_back({{"path", place.path}, {"found", place.found}});
  Json changes = Json::array();
  for (const RecordedChange& change : r.changes) changes.push_back(ChangeToJson(change));
  Json j = {{"time", r.time},
            {"directory", r.directory},
            {"program", r.program},
            {"received", r.received},
            {"searched", std::move(searched)},
            {"config", Nullable(r.config)},
            {"changes", std::move(changes)},
            {"linker", r.linker},
            {"commandLine", r.commandLine},
            {"log", Nullable(r.log)},
            {"exitCode", r.exitCode},
            {"outcome", r.outcome},
            {"milliseconds", r.milliseconds}};
  if (!r.afterLink.empty()) {
    Json commands = Json::array();
    for (const RecordedCommand& c : r.afterLink) {
      commands.push_back({{"commandLine", c.commandLine},
                          {"exitCode", c.exitCode},
                          {"milliseconds", c.milliseconds}});
    }
    j["afterLink"] = std::move(commands);
  }
  // A text that is not UTF-8 after all is kept, with its stray bytes replaced.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<LinkRecord> RecordFromJson(std::string_view json) {
  const Json j = Json::parse(json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  try {
    LinkRecord r;
    r.time = j.at("time").get<std::string>();
    r.directory = j.at("directory").get<std::string>();
    r.program = j.at("program").get<std::string>();
    r.received = j.at("received").get<std::string>();
    for (const Json& place : j.at("searched"))
      r.searched.push_back({place.at("path").get<std::string>(), place.at("found").get<bool>()});
    r.config = NullableText(j.at("config"));
    for (const Json& change : j.at("changes")) r.changes.push_back(ChangeFromJson(change));
    r.linker = j.at("linker").get<std::string>();
    r.commandLine = j.at("commandLine").get<std::string>();
    r.log = NullableText(j.at("log"));
    r.exitCode = j.at("exitCode").get<uint32_t>();
    r.outcome = j.at("outcome").get<std::string>();
    r.milliseconds = j.at("milliseconds").get<uint64_t>();
    if (const auto commands = j.find("afterLink"); commands != j.end()) {
      for (const Json& c : *commands) {
        r.afterLink.push_back({c.at("commandLine").get<std::string>(),
                               c.at("exitCode").get<uint32_t>(),
                               c.at("milliseconds").get<uint64_t>()});
      }
    }
    return r;
  } catch (const Json::exception&) {
    return std::nullopt;  // a field missing or of another kind
  }
}

std::string IsoTime(const WallTime& t) {
  const int offset = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.millisecond, t.offsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text;
}

std::optional<std::string> RecordFolder(Platform& os) {
  const std::optional<std::string> local = EnvironmentVariable(os, "LOCALAPPDATA");
  if (!local || local->empty()) return std::nullopt;
  return AddBackslash(os.AnsiCodePage(), *local) + kAppTitle + "\\";
}

bool RecordingOn(Platform& os) {
  const std::optional<std::string> setting = EnvironmentVariable(os, kHistoryVariable);
  int32_t value = 1;
  return !(setting && ParseWholeNumber(*setting, value) && value == 0);
}

void SaveRecord(Platform& os, const LinkRecord& record) noexcept {
  try {
    if (!RecordingOn(os)) return;
    const std::optional<std::string> folder = RecordFolder(os);
    if (!folder || !os.CreateFolder(folder->substr(0, folder->size() - 1)).ok) return;
    const Stamp stamp{os.Now().utcMs, os.ProcessId()};
    const std::string stem = stamp.Stem();
    const std::string temporary = *folder + stem + std::string(kTemporarySuffix);
    if (!os.WriteNewFile(temporary, RecordToJson(record) + "\n").ok) return;
    if (!os.RenameFile(temporary, *folder + stem + std::string(kRecordSuffix)).ok) {
      os.RemoveFile(temporary);
      return;
    }
    if (stamp.Prunes()) Prune(os, *folder);
  } catch (...) {
    // The record is no part of the link: out of memory, it is only missing.
  }
}

std::vector<LinkRecord> LoadRecords(Platform& os, size_t count) {
  std::vector<LinkRecord> records;
  const std::optional<std::string> folder = RecordFolder(os);
  if (!folder) return records;
  for (const std::string& name : RecordNames(os, *folder)) {
    if (records.size() == count) break;
    // A record removed by a link since the folder was listed is passed over.
    const FileContent content = os.ReadWholeFile(*folder + name);
    if (!content.result.ok) continue;
    if (std::optional<LinkRecord> record = RecordFromJson(content.bytes))
      records.push_back(*record);
  }
  return records;
}

ClearResult ClearRecords(Platform& os) {
  ClearResult result;
  const std::optional<std::string> folder = RecordFolder(os);
  if (!folder) return result;
  size_t before = 0;
  for (const std::string& name : os.FileNames(*folder)) {
    if (!IsRecordFile(name)) continue;
    ++before;
    os.RemoveFile(*folder + name);
  }
  // What is still there could not be removed.
  for (const std::string& name : os.FileNames(*folder)) {
    if (IsRecordFile(name)) result.failed.push_back(*folder + name);
  }
  result.removed = before - std::min(before, result.failed.size());
  return result;
}

}  // namespace quillmere
