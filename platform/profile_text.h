// The one model of a configuration file as the system's profile reader reads
// it: its sections and keys with their lines, and what a lookup or a listing
// of keys gives. The link reads its version of Quillmere.inf in memory by it
// where the rules leave no doubt, the fake platform answers the profile calls
// by it, and check reports on what it holds.
//
// The rules, as checked under Wine: lines end at CR or LF; blanks (spaces,
// tabs) around a line, a name or a value are trimmed; a line that starts with
// "[" and holds a "]" is a section head, named by what lies between the "["
// and the last "]", trimmed; every other line that is not blank is a key,
// named by what stands before its first "=" (the whole line when it has
// none: a key without a value). Names ignore the case of ASCII letters.
// Only the first section of a name is searched, and in it the first key of a
// name counts. ";" and "#" begin no comment: such lines are keys like any
// other, whose names no one asks for; the listing of a section's keys leaves
// out the names that begin with ";". A value comes back without one pair of
// enclosing quotes and cut to the reader's buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/code_page.h"

namespace quillmere {

// The buffer a value is read into: 1024 characters, NUL included, so a
// value comes back cut to 1023.
inline constexpr std::size_t kProfileBuffer = 1024;
inline constexpr std::size_t kProfileValueLimit = kProfileBuffer - 1;

class ProfileText {
 public:
  struct Key {
    std::string name;                  // blanks around it removed
    std::optional<std::string> value;  // blanks around removed, quotes kept, not cut; none: no "="
    int line = 0;                      // 1-based
  };
  struct Section {
    std::string name;  // blanks inside the brackets removed
    int line = 0;      // 1-based; 0: the lines in front of the first section head
    std::vector<Key> keys;
  };

  // Reads `text` (ANSI bytes, see Decoded) under `cp`, which tells the
  // characters of double-byte code pages apart and folds the case of names.
  ProfileText(std::string_view text, const CodePage& cp);

  // The text the reader reads in a file's bytes: UTF-8 behind its
  // byte-order mark, and UTF-16 behind its mark (in either byte order), are
  // read as their characters, those beyond ASCII (and bytes that are no
  // character) as "?"; any other text as it is.
  static std::string Decoded(std::string_view bytes);
  static bool HasUtf16Mark(std::string_view bytes);

  // The sections in file order; the first holds the keys in front of the
  // first section head (line 0, maybe none), which no lookup finds.
  const std::vector<Section>& Sections() const { return sections_; }

  // The section the reader searches for `name`; null when there is none.
  const Section* FindSection(std::string_view name) const;
  // The key the reader takes for `key` in `section`; null when none.
  const Key* FindKey(std::string_view section, std::string_view key) const;
  // What the reader gives for `key` in `section`: the value as Copied, empty
  // when the key, its value or the section is missing. Blanks around the
  // names asked are trimmed, as the reader trims them.
  std::string Lookup(std::string_view section, std::string_view key) const;
  // The names the reader lists for `section`: its keys with a value, without
  // those whose name begins with ";", and of keys with an empty name in a row
  // only the first.
  std::vector<std::string> KeyNames(std::string_view section) const;

  // A value as the reader copies it into its buffer: up to a NUL, one pair
  // of enclosing quotes taken off (the closing one only when it lies within
  // the buffer, and then with the character in front of it when it is the
  // buffer's last), cut to kProfileValueLimit.
  static std::string Copied(std::string_view value);

  // Printable ASCII, tabs and line ends only: every code page reads each
  // byte as the same character, and case is that of the ASCII letters.
  static bool PlainText(std::string_view bytes);
  // A name that every reader takes as it stands: printable ASCII without a
  // blank at either end.
  static bool PlainName(std::string_view name);

 private:
  // A key of the first section of its name: the section's place and the
  // key's name in upper case.
  struct KeyRef {
    std::size_t section;
    std::string name;
    bool operator==(const KeyRef&) const = default;
  };
  struct KeyRefHash {
    std::size_t operator()(const KeyRef& ref) const {
      return std::hash<std::string>()(ref.name) ^ (ref.section * std::size_t{0x9E3779B9});
    }
  };
  // The first section of `section`'s name; npos when there is none.
  std::size_t Find(std::string_view section) const;
  void AddLine(std::string_view line, int number);

  CodePage cp_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> firstSections_;     // upper name -> place
  std::unordered_map<KeyRef, std::size_t, KeyRefHash> firstKeys_;  // -> place in its section
};

}  // namespace quillmere
