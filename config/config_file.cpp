#include "config/config_file.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "config/settings.h"
#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/product.h"
#include "platform/profile_text.h"
#include "platform/text.h"

namespace quillmere {
namespace {

// Reading the file while another program writes it. A version has rested
// once nothing moved while it was read, no other handle has the file open for
// writing, and it has stayed as it is for kQuietMs: by its write time, or,
// where that time lies ahead of the clock, by reads kPauseMs apart. An empty
// file is what an editor that truncates and rewrites leaves for as long as it
// is held up between the two, so it counts only once it was written
// kEmptyQuietMs ago. A file written longer ago than that, and held by no
// writer, is read once. The wait ends after kWaitBoundMs (or the link's time
// limit, when that is shorter) with the last read that was whole.
//
// A read that asks whether a writer holds the file keeps a program that
// opens it for writing just then out of it, so the reads ask only when their
// version may have rested, and in the last kLastChanceMs of the wait, when
// only a read asked can count as whole.
constexpr int64_t kQuietMs = 250;
constexpr int64_t kEmptyQuietMs = 1000;
constexpr int64_t kWaitBoundMs = 2000;
constexpr int64_t kLastChanceMs = 500;
constexpr uint32_t kPauseMs = 10;

// A read that shows one version whole, as far as the read can tell.
bool LooksWhole(const FileContent& read) {
  return read.result.ok && !read.changed &&
         (!read.bytes.empty() || read.sinceWriteMs >= kEmptyQuietMs);
}

// The reads of one snapshot, and how long their version has stayed as it is.
class Resting {
 public:
  explicit Resting(Platform& os) : os_(os), start_(os.clock.TickCount()) {}

  // Takes in the next read; true when its version has stayed as it is for
  // the quiet time (whether a writer holds the file is the caller's to ask).
  bool Quiet(const FileContent& read) {
    steady_ = read.result.ok && !read.changed;
    if (!steady_) return false;
    const uint32_t now = os_.clock.TickCount();
    if (seen_ != read.bytes) {
      seen_ = read.bytes;
      seenSince_ = now;
    }
    readAt_ = now;
    sinceWrite_ = read.sinceWriteMs;
    return QuietAt(now);
  }

  // Whether the version last read will have stayed as it is for the quiet
  // time by the next read, unchanged till then.
  bool QuietByNextRead() const { return steady_ && QuietAt(readAt_ + kPauseMs); }

  uint32_t Elapsed() const { return os_.clock.TickCount() - start_; }

 private:
  // An empty file goes by its write time alone.
  bool QuietAt(uint32_t tick) const {
    const int64_t byTime = sinceWrite_ + (tick - readAt_);
    if (seen_->empty()) return byTime >= kEmptyQuietMs;
    return std::max<int64_t>(byTime, tick - seenSince_) >= kQuietMs;
  }

  Platform& os_;
  const uint32_t start_;
  bool steady_ = false;  // the last read was made with nothing moving
  std::optional<std::string> seen_;
  uint32_t seenSince_ = 0;
  uint32_t readAt_ = 0;
  int64_t sinceWrite_ = 0;
};

// Key lists are read into a buffer that grows up to this size.
constexpr uint32_t kFirstListCapacity = 16 * 1024;
constexpr uint32_t kListCapacityLimit = 16 * 1024 * 1024;

// A plain name that the reader's key list can hold: it leaves out those that
// begin with ";".
bool ListableName(std::string_view name) {
  return ProfileText::PlainName(name) && name.front() != ';';
}

std::vector<std::string> SplitAtNuls(const std::string& list) {
  std::vector<std::string> names;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The folder a found file lies in; empty when the system cannot resolve it.
std::string FolderOf(Platform& os, const std::string& path) {
  try {
    return AddBackslash(os.locale.AnsiCodePage(), DirectoryPart(os, path));
  } catch (const AppException&) {
    return {};
  }
}

// The search's places, each asked about once; the first file found is the
// one read.
class Search {
 public:
  // `everyPlace`: the search goes on past the file it finds.
  Search(Platform& os, bool everyPlace) : os_(os), everyPlace_(everyPlace) {}

  // True when the search is done: Quillmere.inf lies in `directory`.
  bool TryDirectory(const std::string& directory) {
    std::string path = AddBackslash(os_.locale.AnsiCodePage(), directory) + kConfigFileName;
    if (!asked_.insert(path).second) return false;
    const bool found = os_.files.OrdinaryFileExists(path);
    result_.searched.push_back({path, found});
    if (found && !result_.file) result_.file.emplace(os_, std::move(path));
    return found && !everyPlace_;
  }

  // Beside each input file in command-line order; options are passed over.
  // A file in the folder of the one before it was asked about already.
  bool TryInputFiles(const TokenList& tokens) {
    PathSplitter paths(os_);
    std::optional<std::string> previous;
    for (int32_t i = 0; i < tokens.Count(); ++i) {
      if (!tokens.OptionName(i).empty()) continue;
      // A token that gives no path is no candidate; the search goes on.
      const std::optional<PathSplitter::Parts> parts = paths.Split(tokens.Token(i));
      if (!parts || previous == parts->directory) continue;
      previous = parts->directory;
      if (TryDirectory(*previous)) return true;
    }
    return false;
  }

  bool TryCurrentDirectory() {
    const std::optional<std::string> cwd = os_.places.CurrentDirectory();
    return cwd && TryDirectory(*cwd);
  }

  ConfigSearch Result() && { return std::move(result_); }

 private:
  Platform& os_;
  const bool everyPlace_;
  std::unordered_set<std::string> asked_;
  ConfigSearch result_;
};

ConfigSearch Searched(Platform& os, const TokenList& tokens, const std::string& programDirectory,
                      bool everyPlace) {
  Search search(os, everyPlace);
  if (!search.TryInputFiles(tokens) && !search.TryCurrentDirectory()) {
    search.TryDirectory(programDirectory);
  }
  return std::move(search).Result();
}

enum class NumberKind { kNone, kInRange, kOutOfRange };

// Optional blanks, an optional sign, decimal digits, optional blanks.
NumberKind ScanWholeNumber(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digitsStart = i;
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;  // the magnitude of INT32_MIN
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturate just above the limit so that long digit runs cannot overflow.
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit + 1);
  }
  if (i == digitsStart) return NumberKind::kNone;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return NumberKind::kNone;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return NumberKind::kOutOfRange;
  value = static_cast<int32_t>(signedValue);
  return NumberKind::kInRange;
}

}  // namespace

ConfigSearch FindConfigFile(Platform& os, const TokenList& tokens,
                            const std::string& programDirectory) {
  return Searched(os, tokens, programDirectory, false);
}

std::vector<SearchedPlace> EveryConfigPlace(Platform& os, const TokenList& tokens,
                                            const std::string& programDirectory) {
  return Searched(os, tokens, programDirectory, true).searched;
}

struct ConfigFile::Snapshot {
  Snapshot(Platform& system, std::string content)
      : os(system),
        bytes(std::move(content)),
        text(ProfileText::Decoded(bytes), os.locale.AnsiCodePage()),
        plain(ProfileText::PlainText(bytes)) {}
  ~Snapshot() {
    if (copy) os.files.RemoveFile(*copy);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // The private copy, made on first use; null when none can be made.
  const std::string* CopyPath() const {
    if (!copyTried) copy = os.files.CreatePrivateCopy(bytes);
    copyTried = true;
    return copy ? &*copy : nullptr;
  }

  // The model answers for the reader where nothing can read otherwise: a
  // plain text, and plain names.
  bool Answers(const std::string& section, const std::string& key) const {
    return plain && ProfileText::PlainName(section) && ProfileText::PlainName(key);
  }

  Platform& os;
  const std::string bytes;
  const ProfileText text;
  const bool plain;
  mutable bool copyTried = false;
  mutable std::optional<std::string> copy;
};

KeyFilter KeyFilter::Of(const std::vector<std::string>& listedNames) {
  KeyFilter filter;
  for (const std::string& name : listedNames) {
    // A name changed on its way through the ANSI code page ("?") or outside
    // ASCII might match under rules of case other than those of ASCII.
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x7F && c != '?'; });
    if (!ascii) return Everything();
    filter.upperNames_.insert(CodePage().Upper(name));  // ASCII: every code page folds it so
  }
  filter.everything_ = false;
  return filter;
}

bool KeyFilter::MayHold(std::string_view name) const {
  return everything_ || !ListableName(name) || upperNames_.count(CodePage().Upper(name)) > 0;
}

ConfigFile::ConfigFile(Platform& os, std::string path)
    : os_(&os), path_(std::move(path)), folder_(FolderOf(os, path_)) {}

std::string ConfigFile::Place(const std::string& name) const {
  if (folder_.empty() || os_->locale.AnsiCodePage().Contains(name, '\\')) return name;
  return folder_ + name;
}

const std::string& ConfigFile::ReadPath() const {
  const std::string* copy = snapshot_ ? snapshot_->CopyPath() : nullptr;
  return copy ? *copy : path_;
}

std::string ConfigFile::Lookup(const std::string& section, const std::string& key) const {
  if (snapshot_ && snapshot_->Answers(section, key)) return snapshot_->text.Lookup(section, key);
  return os_->reader.ProfileString(section, key, ReadPath());
}

int64_t ConfigFile::WaitBound(const std::string& bytes) const {
  ConfigFile version = *this;
  version.snapshot_ = std::make_shared<const Snapshot>(*os_, bytes);
  return std::clamp<int64_t>(ReadLinkerTimeout(version), 0, kWaitBoundMs);
}

SnapshotTaken ConfigFile::TakeSnapshot() {
  Resting resting(*os_);
  std::optional<int64_t> bound;      // from the first version read that had not rested
  std::optional<std::string> whole;  // the last version read whole, asked
  std::optional<std::string>
      likely;  // the last that looked whole, a writer holding it or not asked
  // The first read asks: a file untouched for long is read once.
  for (bool ask = true;;) {
    FileContent read =
        ask ? os_->files.ReadWholeFileAskingWriters(path_) : os_->files.ReadWholeFile(path_);
    // Held without read sharing for a moment by a program that saves it: try again.
    if (!read.result.ok && read.result.error != kWin32SharingViolation) return {read.result};
    const bool quiet = resting.Quiet(read);
    const bool unheld = ask && !read.writerHeld;
    if (quiet && unheld) return Keep(std::move(read.bytes), resting.Elapsed(), true);
    if (read.result.ok && !bound) bound = WaitBound(read.bytes);
    if (LooksWhole(read)) (unheld ? whole : likely) = read.bytes;
    const int64_t left = bound.value_or(kWaitBoundMs) - resting.Elapsed();
    if (left <= 0) {
      if (whole || likely)
        return Keep(std::move(whole ? *whole : *likely), resting.Elapsed(), false);
      if (!read.result.ok) return {read.result};
      return Keep(std::move(read.bytes), resting.Elapsed(), false);
    }
    ask = resting.QuietByNextRead() || left - kPauseMs <= kLastChanceMs;
    os_->clock.Sleep(kPauseMs);
  }
}

SnapshotTaken ConfigFile::Keep(std::string bytes, uint32_t waitedMs, bool rested) {
  TakeSnapshotOf(std::move(bytes));
  return {{true, 0}, waitedMs, rested};
}

void ConfigFile::TakeSnapshotOf(std::string bytes) {
  snapshot_ = std::make_shared<const Snapshot>(*os_, std::move(bytes));
}

KeyFilter ConfigFile::Keys(const std::string& section) const {
  if (snapshot_ && snapshot_->plain) return KeyFilter::Of(snapshot_->text.KeyNames(section));
  for (uint32_t capacity = kFirstListCapacity; capacity <= kListCapacityLimit; capacity *= 4) {
    const std::string list = os_->reader.ProfileKeyNames(section, ReadPath(), capacity);
    // An empty list tells nothing: the reader gives one for a missing section
    // and also for a section whose first key has an empty name.
    if (list.empty()) return KeyFilter::Everything();
    if (list.size() + 2 < capacity) return KeyFilter::Of(SplitAtNuls(list));
  }
  return KeyFilter::Everything();  // cut at the largest buffer
}

std::string ConfigFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  const std::string value = TrimAtNul(Lookup(section, key));
  return value.empty() ? fallback : value;
}

const ProfileText* ConfigFile::Model() const { return snapshot_ ? &snapshot_->text : nullptr; }

std::optional<int> ConfigFile::LineOf(const std::string& section, const std::string& key) const {
  if (!snapshot_) return std::nullopt;
  const ProfileText::Key* found = snapshot_->text.FindKey(section, key);
  if (!found || !found->value) return std::nullopt;
  const std::string value = ReadString(section, key, "");
  if (value.empty() || value != TrimAtNul(ProfileText::Copied(*found->value))) return std::nullopt;
  return found->line;
}

bool ConfigFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  int32_t number = 0;
  switch (ScanWholeNumber(ReadString(section, key, ""), number)) {
    case NumberKind::kInRange:
      return number != 0;
    // A number beyond 32 bits is still a number, and never zero: it reads as True.
    case NumberKind::kOutOfRange:
      return true;
    case NumberKind::kNone:
      break;
  }
  return fallback;
}

std::string TrimAtNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

bool ParseWholeNumber(std::string_view text, int32_t& value) {
  return ScanWholeNumber(text, value) == NumberKind::kInRange;
}

}  // namespace quillmere
