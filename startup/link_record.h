// The record of every link: when and where it ran, the line received, every
// place Quillmere.inf was looked for, each change of each pass, what the
// linker received and how the run ended. Each link leaves one JSON file in
// %LOCALAPPDATA%\Quillmere\ (texts in UTF-8), written whole under a
// temporary name and then renamed, so that links running at once each leave
// a whole record and a reader never sees half of one. The newest 100 are
// kept. QUILLMERE_HISTORY=0 turns the record off.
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

struct RecordedPlace {
  std::string path;  // a Quillmere.inf that was looked for
  bool found = false;
  bool operator==(const RecordedPlace&) const = default;
};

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
  uint64_t milliseconds = 0;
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
  std::vector<RecordedPlace> searched;  // in the order looked in
  std::optional<std::string> config;    // the Quillmere.inf used
  std::vector<RecordedChange> changes;  // every pass, in order
  std::string linker;
  std::string commandLine;  // what the linker received behind its own path
  std::optional<std::string> log;
  uint32_t exitCode = 0;
  std::string outcome;
  uint64_t milliseconds = 0;
  // The commands after the link, in order; the field is left out of the JSON
  // when none ran.
  std::vector<RecordedCommand> afterLink;
  bool operator==(const LinkRecord&) const = default;
};

// One line of JSON.
std::string RecordToJson(const LinkRecord& record);
// Nullopt when `json` is no record.
std::optional<LinkRecord> RecordFromJson(std::string_view json);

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
void SaveRecord(Platform& os, const LinkRecord& record) noexcept;

// The newest `count` records, newest first; a file that cannot be read or is
// no record is passed over.
std::vector<LinkRecord> LoadRecords(Platform& os, size_t count);

struct ClearResult {
  size_t removed = 0;
  std::vector<std::string> failed;  // the files that could not be removed
};
// Removes every record.
ClearResult ClearRecords(Platform& os);

}  // namespace quillmere
