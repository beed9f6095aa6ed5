// The text of a configuration file read in memory by the rules of the
// system's profile reader, for the texts and names whose reading leaves no
// doubt: printable ASCII with tabs and line ends, where every code page reads
// each byte as the same character and case is that of the ASCII letters.
// Anything else is left to the profile reader itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

class ProfileText {
 public:
  // nullopt when `bytes` holds any byte other than a tab, CR, LF or a
  // printable ASCII character.
  static std::optional<ProfileText> Parse(std::string_view bytes);

  // What the reader gives for `key` in `section` into a buffer of 1024
  // characters (empty when the key, its value or the section is missing);
  // nullopt when a name is not plain ASCII.
  std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;
  // The names the reader lists for `section`: its keys with a value, without
  // those whose name begins with ";".
  std::vector<std::string> KeyNames(std::string_view section) const;

 private:
  struct Key {
    std::string name;
    std::optional<std::string> value;  // none: a line without "="
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;
  };
  const Section* Find(std::string_view section) const;

  std::vector<Section> sections_;
};

}  // namespace quillmere
