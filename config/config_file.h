// The configuration file Quillmere.inf: its search and its two readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tokenizer/token_list.h"

namespace quillmere {

// A configuration file that was found. Its readers consult the file through
// the system's profile reader on every call, so it is read as it is now.
class ConfigFile {
 public:
  ConfigFile(Platform& os, std::string path) : os_(&os), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  // The value of `key` in `section`, cut at 1023 characters; `fallback` when
  // it is missing or empty.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // A number is a flag: any non-zero number is true, 0 false; any other text
  // gives `fallback`.
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

 private:
  Platform* os_;
  std::string path_;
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

std::string TrimAtNul(std::string_view text);

// The number rule of the flags and the time limit: an optional sign and decimal
// digits, blanks around allowed; false when the text is no 32-bit number.
bool ParseWholeNumber(std::string_view text, int32_t& value);

}  // namespace quillmere
