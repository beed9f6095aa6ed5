#include "startup/link_record.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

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
constexpr size_t kStemLength = 5 + 15 + 1 + 10;  // "link-", time, "-", process
// Every link lists the folder for what killed links left; one in eight,
// picked by its time and process, also looks for old records to remove, and
// removes them only once the folder holds this many more than it keeps.
constexpr uint64_t kPruneOneIn = 8;
constexpr size_t kPruneSlack = 10;
// A temporary file this old was left by a link that was ended while it wrote
// its record: writing one takes a millisecond or two.
constexpr uint64_t kLeftTemporaryMs = 60 * 1000;
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND: removed since it was listed.
constexpr uint32_t kGone[] = {2, 3};

Json Nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Why a text is no record of a link, as the reader tells the user.
std::string NoRecord(const std::string& why) {
  return "it is no record of a link (" + why + "); remove it";
}

std::string TooLarge() {
  return NoRecord("larger than " + std::to_string(kRecordMaxBytes >> 20) + " MiB");
}

// The fields of one JSON object of a record, each read as its kind; a field
// that is missing or holds another kind, or a number out of its range, makes
// the text no record.
class Fields {
 public:
  struct Wrong {
    std::string problem;
  };

  // `what`: the entry of a list it is ("a change"), or empty for the record.
  Fields(const Json& object, std::string what) : object_(object), what_(std::move(what)) {
    if (!object.is_object())
      throw Wrong{
          NoRecord(what_.empty() ? "not a JSON object" : what_ + " that is no JSON object")};
  }
  bool Has(const char* name) const { return object_.contains(name); }
  std::string Text(const char* name) const {
    const Json& value = Field(name);
    if (!value.is_string()) throw Bad(name);
    return value.get<std::string>();
  }
  // Missing or null: none.
  std::optional<std::string> OptionalText(const char* name) const {
    if (!Has(name) || object_.at(name).is_null()) return std::nullopt;
    return Text(name);
  }
  bool Flag(const char* name) const {
    const Json& value = Field(name);
    if (!value.is_boolean()) throw Bad(name);
    return value.get<bool>();
  }
  // A whole number from `least` to the largest T.
  template <typename T>
  T Whole(const char* name, T least = std::numeric_limits<T>::min()) const {
    const Json& value = Field(name);
    if (value.is_number_unsigned()) {
      const auto n = value.get<uint64_t>();
      if (std::in_range<T>(n) && static_cast<T>(n) >= least) return static_cast<T>(n);
    } else if (value.is_number_integer()) {
      const auto n = value.get<int64_t>();
      if (std::in_range<T>(n) && static_cast<T>(n) >= least) return static_cast<T>(n);
    }
    throw Bad(name);
  }
  const Json& List(const char* name) const {
    const Json& value = Field(name);
    if (!value.is_array()) throw Bad(name);
    return value;
  }
  std::vector<std::string> TextList(const char* name) const {
    std::vector<std::string> texts;
    for (const Json& value : List(name)) {
      if (!value.is_string()) throw Bad(name);
      texts.push_back(value.get<std::string>());
    }
    return texts;
  }

 private:
  const Json& Field(const char* name) const {
    const auto it = object_.find(name);
    if (it == object_.end()) throw Bad(name);
    return *it;
  }
  Wrong Bad(const char* name) const {
    return {NoRecord("the field '" + std::string(name) + "'" +
                     (what_.empty() ? "" : " of " + what_) +
                     " is missing or holds no value of its kind")};
  }
  const Json& object_;
  std::string what_;
};

Json ChangeToJson(const RecordedChange& change) {
  return Json{{"pass", change.pass},
              {"entry", change.entry},
              {"before", Nullable(change.before)},
              {"after", Nullable(change.after)},
              {"position", change.position}};
}

RecordedChange ChangeFromJson(const Json& j) {
  const Fields f(j, "a change");
  return {f.Text("pass"), f.Text("entry"), f.OptionalText("before"), f.OptionalText("after"),
          f.Whole<int32_t>("position", 0)};
}

// Every field a record of version 0 or 1 holds: none of those of the first
// records may be missing.
LinkRecord RecordFromFields(const Fields& f) {
  LinkRecord r;
  r.time = f.Text("time");
  r.directory = f.Text("directory");
  r.program = f.Text("program");
  r.received = f.Text("received");
  for (const Json& place : f.List("searched")) {
    const Fields p(place, "a place looked in");
    r.searched.push_back({p.Text("path"), p.Flag("found")});
  }
  r.config = f.OptionalText("config");
  for (const Json& change : f.List("changes")) r.changes.push_back(ChangeFromJson(change));
  r.linker = f.Text("linker");
  r.commandLine = f.Text("commandLine");
  r.log = f.OptionalText("log");
  r.exitCode = f.Whole<uint32_t>("exitCode");
  r.milliseconds = f.Whole<uint64_t>("milliseconds");
  r.outcome = f.Text("outcome");
  // Fields added later: absent from older records.
  if (f.Has("message")) r.message = f.Text("message");
  if (f.Has("outputTail")) r.outputTail = f.TextList("outputTail");
  if (f.Has("configWaitMs")) r.configWaitMs = f.Whole<uint32_t>("configWaitMs");
  if (f.Has("configRested")) r.configRested = f.Flag("configRested");
  if (f.Has("afterLink")) {
    for (const Json& command : f.List("afterLink")) {
      const Fields c(command, "a command after the link");
      r.afterLink.push_back({c.Text("commandLine"), c.Whole<uint32_t>("exitCode"),
                             c.Whole<uint64_t>("milliseconds"),
                             c.Has("reportMs") ? c.Whole<uint64_t>("reportMs") : 0});
    }
  }
  return r;
}

// Whether the arrays and objects of `json` nest at most `limit` deep, counted
// outside its strings, so that the parser, which goes no deeper than this
// count, never runs out of stack.
bool NestsWithin(std::string_view json, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

bool HasSuffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool Digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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

// A file of the record, by its name alone: "link-", the 15 digits of its
// time and the 10 of its process, then ".json" for a finished record or
// ".tmp" for one still being written. No other file is the record's.
struct RecordFileName {
  std::string_view stem;
  bool finished = false;
  uint64_t utcMs = 0;
};

std::optional<RecordFileName> RecordFile(std::string_view name) {
  const bool finished = HasSuffix(name, kRecordSuffix);
  if (!finished && !HasSuffix(name, kTemporarySuffix)) return std::nullopt;
  const std::string_view stem = name.substr(0, name.rfind('.'));
  if (stem.size() != kStemLength || stem.substr(0, kPrefix.size()) != kPrefix ||
      stem[kPrefix.size() + 15] != '-' || !Digits(stem.substr(kPrefix.size(), 15)) ||
      !Digits(stem.substr(kPrefix.size() + 16)))
    return std::nullopt;
  return RecordFileName{stem, finished, std::stoull(std::string(stem.substr(kPrefix.size(), 15)))};
}

// The finished records in `folder`, newest first: their names sort by time.
std::vector<FolderFile> RecordFiles(Platform& os, const std::string& folder) {
  std::vector<FolderFile> records;
  for (FolderFile& file : os.files.FilesIn(folder)) {
    const std::optional<RecordFileName> name = RecordFile(file.name);
    if (name && name->finished) records.push_back(std::move(file));
  }
  std::sort(records.begin(), records.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.name > b.name; });
  return records;
}

// Removes the temporary files of links that were ended before they could
// finish their record, and, with `records`, the records beyond the newest
// kRecordsKept once there are more than kPruneSlack of them. Another link
// removing the same files at the same moment only makes a removal fail.
void Prune(Platform& os, const std::string& folder, uint64_t nowMs, bool records) {
  std::vector<std::string> finished;
  for (const FolderFile& file : os.files.FilesIn(folder)) {
    const std::optional<RecordFileName> name = RecordFile(file.name);
    if (!name) continue;
    if (name->finished) {
      if (records) finished.push_back(file.name);
    } else if (name->utcMs + kLeftTemporaryMs < nowMs) {
      os.files.RemoveFile(folder + file.name);
    }
  }
  if (finished.size() <= kRecordsKept + kPruneSlack) return;
  // Their names sort by time: the newest first.
  std::sort(finished.begin(), finished.end(), std::greater<>());
  for (size_t i = kRecordsKept; i < finished.size(); ++i) os.files.RemoveFile(folder + finished[i]);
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
  return os.locale.AnsiToUtf8(*text);
}

// A report's line breaks (CR, as a box shows them, or CR LF) as LF.
std::string WithLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// An empty path is none.
std::optional<std::string> Utf8Path(Platform& os, const std::string& path) {
  if (path.empty()) return std::nullopt;
  return os.locale.AnsiToUtf8(path);
}

// The record's folder, made if it is missing.
CallResult MakeRecordFolder(Platform& os, const std::string& folder) {
  return os.files.CreateFolder(folder.substr(0, folder.size() - 1));
}

// One file of the record: its size is looked at before it is read whole. No
// record and no problem: it was removed since the folder was listed.
SkippedRecord ReadRecordFile(Platform& os, const std::string& path, uint64_t size,
                             std::optional<LinkRecord>& record) {
  if (size > kRecordMaxBytes) return {path, TooLarge(), 0};
  const FileContent content = os.files.ReadWholeFile(path);
  if (!content.result.ok) {
    const uint32_t error = content.result.error;
    if (std::find(std::begin(kGone), std::end(kGone), error) != std::end(kGone)) return {};
    return {path, "it cannot be read", error};
  }
  ParsedRecord parsed = ParseRecord(content.bytes);
  record = std::move(parsed.record);
  return {record ? std::string() : path, std::move(parsed.problem), 0};
}

}  // namespace

LinkRecorder::LinkRecorder(Platform& os) : os_(os), on_(RecordingOn(os)) {
  if (!on_) return;
  startTime_ = os.clock.Now();
  startTick_ = os.clock.TickCount();
}

void LinkRecorder::Finish(const LinkPlan& plan, std::string_view received,
                          const std::optional<LinkResult>& result, uint32_t exitCode,
                          const AfterLinkReport& after) noexcept {
  if (!on_) return;
  try {
    LinkRecord r;
    r.time = IsoTime(startTime_);
    r.directory = os_.locale.AnsiToUtf8(os_.places.CurrentDirectory().value_or(""));
    r.program = os_.locale.AnsiToUtf8(os_.places.ExecutablePath());
    r.received = os_.locale.AnsiToUtf8(std::string(received));
    for (const SearchedPlace& place : plan.searched)
      r.searched.push_back({os_.locale.AnsiToUtf8(place.path), place.found});
    r.config = Utf8Path(os_, plan.configFile);
    r.configWaitMs = plan.configWaitMs;
    r.configRested = plan.configRested;
    Changes changes = plan.changes;
    changes.insert(changes.end(), after.changes.begin(), after.changes.end());
    for (const Change& c : changes) {
      r.changes.push_back({std::string(SectionName(c.pass)), os_.locale.AnsiToUtf8(c.entry),
                           Utf8(os_, c.before), Utf8(os_, c.after), c.position});
    }
    const LinkRequest request = plan.Request();
    r.linker = os_.locale.AnsiToUtf8(request.linker);
    r.commandLine = os_.locale.AnsiToUtf8(request.commandLine);
    // A run cancelled or refused before the linker opened no log.
    if (result && result->outcome != LinkOutcome::kRefused) r.log = Utf8Path(os_, request.logFile);
    r.exitCode = exitCode;
    r.outcome = OutcomeName(result);
    if (result && !result->message.empty())
      r.message = os_.locale.AnsiToUtf8(WithLf(result->message));
    // Left out when the linker wrote nothing there, as when there is no log.
    if (result && result->outputTail && !result->outputTail->empty()) {
      r.outputTail.emplace();
      for (const std::string& line : *result->outputTail)
        r.outputTail->push_back(os_.locale.AnsiToUtf8(line));
    }
    r.milliseconds = os_.clock.TickCount() - startTick_;  // across a wrap of the counter too
    for (const RanCommand& c : after.commands)
      r.afterLink.push_back(
          {os_.locale.AnsiToUtf8(c.commandLine), c.exitCode, c.milliseconds, c.reportMs});
    SaveRecord(os_, r);
  } catch (...) {
    // Out of memory: the link goes on without its record.
  }
}

std::string RecordToJson(const LinkRecord& r) {
  Json searched = Json::array();
  for (const SearchedPlace& place : r.searched)
    searched.push_back({{"path", place.path}, {"found", place.found}});
  Json changes = Json::array();
  for (const RecordedChange& change : r.changes) changes.push_back(ChangeToJson(change));
  Json j = {{"version", kRecordVersion},
            {"time", r.time},
            {"directory", r.directory},
            {"program", r.program},
            {"received", r.received},
            {"searched", std::move(searched)},
            {"config", Nullable(r.config)},
            {"configWaitMs", r.configWaitMs},
            {"configRested", r.configRested},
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
                          {"milliseconds", c.milliseconds},
                          {"reportMs", c.reportMs}});
    }
    j["afterLink"] = std::move(commands);
  }
  // Absent rather than null: records of before they existed read the same.
  if (r.message) j["message"] = *r.message;
  if (r.outputTail) j["outputTail"] = *r.outputTail;
  // A text that is not UTF-8 after all is kept, with its stray bytes replaced.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ParsedRecord ParseRecord(std::string_view json) {
  if (json.size() > kRecordMaxBytes) return {std::nullopt, TooLarge()};
  if (!NestsWithin(json, kRecordMaxDepth))
    return {std::nullopt,
            NoRecord("nested deeper than " + std::to_string(kRecordMaxDepth) + " levels")};
  const Json j = Json::parse(json, nullptr, false);
  if (j.is_discarded()) return {std::nullopt, NoRecord("not JSON in UTF-8")};
  try {
    const Fields f(j, "");
    const int64_t version = f.Has("version") ? f.Whole<int64_t>("version", 0) : 0;
    if (version > kRecordVersion) {
      return {std::nullopt, "it is a record of version " + std::to_string(version) +
                                ", newer than this QuillmereTool reads (version " +
                                std::to_string(kRecordVersion) +
                                "); a newer QuillmereTool shows it"};
    }
    return {RecordFromFields(f), {}};
  } catch (const Fields::Wrong& wrong) {
    return {std::nullopt, wrong.problem};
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
  return AddBackslash(os.locale.AnsiCodePage(), *local) + kAppTitle + "\\";
}

bool RecordingOn(Platform& os) {
  const std::optional<std::string> setting = EnvironmentVariable(os, kHistoryVariable);
  int32_t value = 1;
  return !(setting && ParseWholeNumber(*setting, value) && value == 0);
}

void SaveRecord(Platform& os, const LinkRecord& record) noexcept {
  try {
    const std::optional<std::string> folder = RecordFolder(os);
    if (!folder || !MakeRecordFolder(os, *folder).ok) return;
    const Stamp stamp{os.clock.Now().utcMs, os.processes.ProcessId()};
    const std::string stem = stamp.Stem();
    const std::string temporary = *folder + stem + std::string(kTemporarySuffix);
    if (!os.files.WriteNewFile(temporary, RecordToJson(record) + "\n").ok) return;
    if (!os.files.RenameFile(temporary, *folder + stem + std::string(kRecordSuffix)).ok) {
      os.files.RemoveFile(temporary);
      return;
    }
    Prune(os, *folder, stamp.utcMs, stamp.Prunes());
  } catch (...) {
    // The record is no part of the link: out of memory, it is only missing.
  }
}

LoadedRecords LoadRecords(Platform& os, size_t count) {
  LoadedRecords loaded;
  const std::optional<std::string> folder = RecordFolder(os);
  if (!folder) return loaded;
  for (const FolderFile& file : RecordFiles(os, *folder)) {
    if (loaded.records.size() == count) break;
    std::optional<LinkRecord> record;
    SkippedRecord skipped = ReadRecordFile(os, *folder + file.name, file.size, record);
    if (record) {
      loaded.records.push_back(std::move(*record));
    } else if (!skipped.problem.empty()) {
      loaded.skipped.push_back(std::move(skipped));
    }
  }
  return loaded;
}

RecordFolderState ProbeRecordFolder(Platform& os) {
  RecordFolderState state;
  state.folder = RecordFolder(os);
  state.on = RecordingOn(os);
  if (!state.folder || !state.on) return state;
  state.made = MakeRecordFolder(os, *state.folder);
  if (!state.made.ok) return state;
  // Named as a record being written, so that pruning removes it if this
  // program is ended before it does.
  const std::string probe = *state.folder +
                            Stamp{os.clock.Now().utcMs, os.processes.ProcessId()}.Stem() +
                            std::string(kTemporarySuffix);
  state.written = os.files.WriteNewFile(probe, "");
  if (state.written.ok) os.files.RemoveFile(probe);
  return state;
}

// Only the files named as the record's: what else the folder holds stays.
ClearResult ClearRecords(Platform& os) {
  ClearResult result;
  const std::optional<std::string> folder = RecordFolder(os);
  if (!folder) return result;
  size_t before = 0;
  for (const FolderFile& file : os.files.FilesIn(*folder)) {
    if (!RecordFile(file.name)) continue;
    ++before;
    os.files.RemoveFile(*folder + file.name);
  }
  // What is still there could not be removed.
  for (const FolderFile& file : os.files.FilesIn(*folder)) {
    if (RecordFile(file.name)) result.failed.push_back(*folder + file.name);
  }
  result.removed = before - std::min(before, result.failed.size());
  return result;
}

}  // namespace quillmere
