// Texts of the double-byte code pages for tests: characters whose second byte
// is 0x5C ("\"), and two characters that differ only in the case of an ASCII
// letter as second byte, in the bytes of code page 932 (Shift-JIS) and 936
// (GBK); and plain ASCII names in their places under 1252. A test writes its
// cases once with the placeholders of Spell and runs them under all three: what
// holds for the ASCII names holds for the double-byte ones.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace quillmere {

struct DoubleByteSample {
  const char* name;  // for test names
  unsigned codePage;
  std::string display;     // starts with a character whose second byte is 0x5C
  std::string sort;        // the same, another character
  std::string function;    // ends with such a character
  std::string front;       // one such character
  std::string so;          // another one
  std::string pre;         // a third one
  std::string lowerTrail;  // its second byte is an ASCII small letter...
  std::string upperTrail;  // ...and this one's the capital of it
};

// Test output names the code page rather than dumping the bytes.
inline void PrintTo(const DoubleByteSample& sample, std::ostream* out) { *out << sample.name; }

inline const DoubleByteSample kSingleByte{
    "PlainNames", 1252, "Disp", "Sort", "Func", "Fr", "So", "Pre", "Ei", "Usu",
};

inline const DoubleByteSample kShiftJis{
    "CodePage932",
    932,
    "\x95\x5C\x8E\xA6",          // 表示
    "\x83\x5C\x81\x5B\x83\x67",  // ソート
    "\x8B\x40\x94\x5C",          // 機能
    "\x95\x5C",                  // 表
    "\x83\x5C",                  // ソ
    "\x97\x5C",                  // 予
    "\x89\x70",                  // 英: 'p'
    "\x89\x50",                  // 臼: 'P'
};

inline const DoubleByteSample kGbk{
    "CodePage936",      936,
    "\x81\x5C\xBF\xCD",  // 乗客
    "\x9C\x5C\xC9\xAB",  // 淺色
    "\xBA\xDA\x98\x5C",  // 黑榎
    "\x81\x5C",          // 乗
    "\x9C\x5C",          // 淺
    "\x98\x5C",          // 榎
    "\x81\x61",          // 乤: 'a'
    "\x81\x41",          // 丄: 'A'
};

// `text` with <display>, <sort>, <function>, <front>, <so>, <pre>, <lower>
// and <upper> replaced by the sample's texts.
inline std::string Spell(const DoubleByteSample& sample, std::string text) {
  const std::pair<const char*, const std::string*> names[] = {
      {"<display>", &sample.display},
      {"<sort>", &sample.sort},
      {"<function>", &sample.function},
      {"<front>", &sample.front},
      {"<so>", &sample.so},
      {"<pre>", &sample.pre},
      {"<lower>", &sample.lowerTrail},
      {"<upper>", &sample.upperTrail},
  };
  for (const auto& [name, value] : names) {
    const std::string placeholder = name;
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value->size())) {
      text.replace(at, placeholder.size(), *value);
    }
  }
  return text;
}

}  // namespace quillmere
