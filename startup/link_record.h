// The record of every link: when and where it ran, the line received, every
// place Quillmere.inf was looked for, each change of each pass, what the
// linker received and how the run ended. Each link leaves one JSON file in
// %LOCALAPPDATA%\Quillmere\ (texts in UTF-8), written whole under a
// temporary name and then renamed, so that links running at once each leave
// a whole record and a reader never sees half of one. The newest 100 are
// kept, and a temporary file that a killed link left is removed by the next
// link once it is a minute old. QUILLMERE_HISTORY=0 turns the record off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "runner/runner.h"
#include "startup/after_link.h"
#include "startup/link_plan.h"

namespace quillmere {

inline constexpr const char* kHistoryVariable = "QUILLMERE_HISTORY";
inline constexpr size_t kRecordsKept = 100;

struct RecordedChange {
  std::string pass;                   // the section of its rule: "ReplaceObj", "ReplaceOpt", ...
  std::string entry;                  // the rule's key, or its number
  std::optional<std::string> before;  // the token replaced or removed; none for an addition
  std::optional<std::string> after;   // the token put in; none for a removal
  int32_t position = 0;               // the token's index after the change
  bool operator==(const RecordedChange&) const = default;
};

// A command of [AfterLink] that ran, or was tried, after the link.
struct RecordedCommand {
  std::string commandLine;
  uint32_t exitCode = 0;
  uint64_t milliseconds = 0;  // how long it ran
  // How long its report (an error box) was open after that; 0 in the
  // records written before it was kept apart.
  uint64_t reportMs = 0;
  bool operator==(const RecordedCommand&) const = default;
};

// How a run ended, as the record names it.
inline constexpr const char* kOutcomeLinked = "linked";
inline constexpr const char* kOutcomeLinkerFailed = "linker failed";
inline constexpr const char* kOutcomeTimedOut = "timed out";
inline constexpr const char* kOutcomeRefused = "refused";
inline constexpr const char* kOutcomeCancelled = "cancelled";
inline constexpr const char* kOutcomeFailed = "failed";
inline constexpr const char* kOutcomeCommandFailed = "command failed";

// One link. Every text is UTF-8.
struct LinkRecord {
  std::string time;                     // local time, ISO 8601 with its offset
  std::string directory;                // the current folder
  std::string program;                  // the Quillmere that ran
  std::string received;                 // the line behind the program's name
  std::vector<SearchedPlace> searched;  // in the order looked in, paths in UTF-8
  std::optional<std::string> config;    // the Quillmere.inf used
  // How long it was waited for while another program wrote it; not rested:
  // still being written when the wait ran out (read as 0 and rested when a
  // record has neither).
  uint32_t configWaitMs = 0;
  bool configRested = true;
  std::vector<RecordedChange> changes;  // every pass, in order
  std::string linker;
  std::string commandLine;  // what the linker received behind its own path
  std::optional<std::string> log;
  uint32_t exitCode = 0;
  std::string outcome;
  uint64_t milliseconds = 0;
  // Quillmere's report of a failure, its lines ended by LF; none without one.
  std::optional<std::string> message;
  // With a log: the last lines the linker wrote there.
  std::optional<std::vector<std::string>> outputTail;
  // The commands after the link, in order; the field is left out of the JSON
  // when none ran.
  std::vector<RecordedCommand> afterLink;
  bool operator==(const LinkRecord&) const = default;
};

// One line of JSON, of version kRecordVersion.
std::string RecordToJson(const LinkRecord& record);

// The record's format. A field added later that older records lack is read
// as absent and keeps the version, and a reader passes over the fields it
// does not know; a change that an older reader would misread raises the
// version, and a reader passes over the records of a version above its own.
// The records written before the format had a version are of version 0.
inline constexpr int64_t kRecordVersion = 1;
// A record is a few KiB. One of two 32,767-character lines, with the
// changes of every pass, each character escaped, stays far below these;
// anything above them is no record, and is not read.
inline constexpr uint64_t kRecordMaxBytes = 16u << 20;
inline constexpr int kRecordMaxDepth = 32;

// A text read as a record: the record, or why it is none, for the user
// ("it nests deeper than 32 levels").
struct ParsedRecord {
  std::optional<LinkRecord> record;
  std::string problem;
};
ParsedRecord ParseRecord(std::string_view json);

// "2026-12-22T10:15:30.250+01:00".
std::string IsoTime(const WallTime& time);

// The folder of the records, %LOCALAPPDATA%\Quillmere\; nullopt when the
// variable is not set.
std::optional<std::string> RecordFolder(Platform& os);
// False when QUILLMERE_HISTORY is 0.
bool RecordingOn(Platform& os);

// Takes the time when a run starts, and writes the run's record when it ends.
class LinkRecorder {
 public:
  explicit LinkRecorder(Platform& os);
  // `result` is the link's (with the steps after it), or the refusal's; none
  // when the user cancelled. `exitCode` is the one the process ends with.
  // `after` holds what ran after the linker.
  void Finish(const LinkPlan& plan, std::string_view received,
              const std::optional<LinkResult>& result, uint32_t exitCode,
              const AfterLinkReport& after = {}) noexcept;

 private:
  Platform& os_;
  bool on_;
  WallTime startTime_{};
  uint32_t startTick_ = 0;
};

// Writes the record of one link and removes the oldest beyond the newest 100.
// Never fails and never waits: whatever goes wrong only costs the record.
// Whether records are kept at all (RecordingOn) is the caller's to ask.
void SaveRecord(Platform& os, const LinkRecord& record) noexcept;

// A file of the record folder that a reader passed over, and why.
struct SkippedRecord {
  std::string path;
  std::string problem;  // "it cannot be read", "it is no record of a link (...); remove it"
  uint32_t error = 0;   // non-zero: the system's code of why it could not be read
};
struct LoadedRecords {
  std::vector<LinkRecord> records;     // newest first
  std::vector<SkippedRecord> skipped;  // newer than the oldest of `records`
};
// The newest `count` records. A file that cannot be read or is no record is
// passed over, and named, and the next older one is read; a file removed
// since the folder was listed is passed over without a word.
LoadedRecords LoadRecords(Platform& os, size_t count);

// Whether a link that starts now can write its record, found as a link would
// write it: the folder made if missing, a file written in it and removed.
struct RecordFolderState {
  std::optional<std::string> folder;  // none: LOCALAPPDATA is not set
  bool on = true;                     // false: QUILLMERE_HISTORY=0
  CallResult made{true, 0};           // the folder is there
  CallResult written{true, 0};        // a file could be written in it
  bool Writable() const { return folder && on && made.ok && written.ok; }
};
RecordFolderState ProbeRecordFolder(Platform& os);

struct ClearResult {
  size_t removed = 0;
  std::vector<std::string> failed;  // the files that could not be removed
};
// Removes every record.
ClearResult ClearRecords(Platform& os);

}  // namespace quillmere
