// Small helpers over texts of the ANSI code page (see also code_page.h).
#pragma once

namespace quillmere {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace quillmere
