// The configuration file Quillmere.inf: its search and its two readers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "platform/profile_text.h"
#include "tokenizer/token_list.h"

namespace quillmere {

// Which names a section of the configuration file may hold: a lookup of any
// other name gives the default, so it need not be made. Built from the
// reader's own list of the section's keys; where a comparison by plain ASCII
// letters could tell otherwise than the reader (names that are not plain
// ASCII, blanks at either end, a name the list leaves out, a list that came
// back empty or cannot be had whole), every name may be there.
class KeyFilter {
 public:
  static KeyFilter Everything() { return KeyFilter(); }
  static KeyFilter Of(const std::vector<std::string>& listedNames);

  bool MayHold(std::string_view name) const;

 private:
  bool everything_ = true;
  std::unordered_set<std::string> upperNames_;
};

// How a link's version of the configuration file was taken.
struct SnapshotTaken {
  CallResult result;      // not ok: the file could not be opened or read
  uint32_t waitedMs = 0;  // how long it was waited for while it was being written
  bool rested = true;     // false: still being written when the wait ran out; the
                          // version is the last read that looked whole
};

// A configuration file that was found. Until TakeSnapshot its readers
// consult the file itself through the system's profile reader on every call;
// after it, the one version it took: read in memory by the model of the
// reader (ProfileText) where its rules leave no doubt, else through the
// reader on a private copy.
class ConfigFile {
 public:
  // The folder of `path` is worked out here, once.
  ConfigFile(Platform& os, std::string path);

  const std::string& Path() const { return path_; }
  // The file's folder with its trailing backslash; empty when the system
  // cannot resolve it.
  const std::string& Folder() const { return folder_; }
  // A name without "\" lies in the file's folder (as written when the folder
  // is unknown); any other is taken as written.
  std::string Place(const std::string& name) const;

  // Takes the bytes of the file once it has rested, waiting a bounded time
  // while another program is writing it, and answers every later read of
  // this object and its copies from them. The private copy is made when the
  // reader itself is first needed and removed with the last of them. Fails
  // as the file cannot be opened for reading; when no copy can be made, the
  // reader goes on reading the file itself.
  SnapshotTaken TakeSnapshot();
  // Takes `bytes`, read from the file already, as the version every later
  // read answers from.
  void TakeSnapshotOf(std::string bytes);

  // The value of `key` in `section`, as the reader gives it (cut at 1023
  // characters); `fallback` when it is missing or empty.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // A number is a flag: any non-zero number is true, 0 false; any other text
  // gives `fallback`.
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
  // The names `section` may hold, from one listing of its keys by the reader.
  KeyFilter Keys(const std::string& section) const;
  // The 1-based line of the key whose value ReadString gives for `key` in
  // `section`, in the version of the snapshot; nullopt when its value is
  // missing or empty (the default applies), before a snapshot, or when the
  // model of the reader does not give the value the reader gave.
  std::optional<int> LineOf(const std::string& section, const std::string& key) const;
  // The model of the reader over the version of the snapshot; null before one.
  const ProfileText* Model() const;

 private:
  struct Snapshot;
  // How long to wait for the version `bytes` to rest: never past its link's
  // time limit.
  int64_t WaitBound(const std::string& bytes) const;
  // Makes `bytes` the version of every later read.
  SnapshotTaken Keep(std::string bytes, uint32_t waitedMs, bool rested);
  // The file the profile reader is to read.
  const std::string& ReadPath() const;
  std::string Lookup(const std::string& section, const std::string& key) const;

  Platform* os_;
  std::string path_;
  std::string folder_;
  std::shared_ptr<const Snapshot> snapshot_;
};

// One place where Quillmere.inf was looked for.
struct SearchedPlace {
  std::string path;
  bool found = false;
  bool operator==(const SearchedPlace&) const = default;
};

// What the search asked, in order, and the file it found.
struct ConfigSearch {
  std::vector<SearchedPlace> searched;  // each path once; the found one last
  std::optional<ConfigFile> file;
};

// Looks for Quillmere.inf beside each input file of `tokens` in turn, then in
// the current directory, then in `programDirectory`; the first one found. A
// path already found to hold none is not asked about again.
ConfigSearch FindConfigFile(Platform& os, const TokenList& tokens,
                            const std::string& programDirectory);

// Every place the search of `tokens` asks about when it goes on past the file
// it finds, in the same order: the files found behind the first are ones a
// link with that line never reads.
std::vector<SearchedPlace> EveryConfigPlace(Platform& os, const TokenList& tokens,
                                            const std::string& programDirectory);

std::string TrimAtNul(std::string_view text);

// The number rule of the flags and the time limit: an optional sign and decimal
// digits, blanks around allowed; false when the text is no 32-bit number.
bool ParseWholeNumber(std::string_view text, int32_t& value);

}  // namespace quillmere
