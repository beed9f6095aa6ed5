// Small helpers over texts of the ANSI code page (see also code_page.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmere {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the arguments part of a full command line starts: behind the
// program's own name and the blanks that follow it. A quoted name ends at its
// closing quote, as the C runtime reads it; an unquoted one at the first
// blank. For the ANSI line and for the wide one the system keeps.
template <typename Char>
std::size_t TailStart(std::basic_string_view<Char> line) {
  const auto blank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
  std::size_t i = 0;
  if (!line.empty() && line[0] == Char('"')) {
    const std::size_t close = line.find(Char('"'), 1);
    i = close == std::basic_string_view<Char>::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !blank(line[i])) ++i;
  }
  while (i < line.size() && blank(line[i])) ++i;
  return i;
}

}  // namespace quillmere
