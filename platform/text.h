// Small helpers over texts of the ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace quillmere {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Upper case of the ASCII letters; every other byte stays as it is.
inline std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace quillmere
