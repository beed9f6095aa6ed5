// The ANSI code page as the scans of ANSI text need it: which bytes lead a
// double-byte character. Under a double-byte code page (932, 936, 949, 950)
// the second byte of a character can be 0x5C, the backslash, or an ASCII
// letter, so every scan for "\", or that folds case, steps over whole
// characters. Bytes below 0x40 (blanks, quotes, ".", ":", "/") are never a
// second byte.
//
// A lead byte cannot be told from a second byte by looking back, so every
// function here scans forward from the start of the text.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere {

class CodePage {
 public:
  // A single-byte code page such as 1252: no lead bytes.
  CodePage() = default;

  void AddLeadBytes(unsigned char first, unsigned char last) {
    for (unsigned b = first; b <= last; ++b) leadBytes_.set(b);
  }
  bool IsLeadByte(unsigned char byte) const { return leadBytes_.test(byte); }

  // The length of the character at `i` (a character boundary): 2 for a lead
  // byte with a byte behind it, else 1.
  std::size_t CharLength(std::string_view text, std::size_t i) const {
    return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }

  // The first character `c` (a single-byte character) at or behind `from`,
  // which must be a character boundary; npos when there is none.
  std::size_t Find(std::string_view text, char c, std::size_t from = 0) const {
    for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) {
      if (text[i] == c) return i;
    }
    return std::string_view::npos;
  }

  // The last character `c`; npos when there is none.
  std::size_t FindLast(std::string_view text, char c) const {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
      if (text[i] == c) last = i;
    }
    return last;
  }

  // The number of characters: a double-byte character counts once, as it
  // does in the wide text the system starts a process with.
  std::size_t CharCount(std::string_view text) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
    return count;
  }

  bool Contains(std::string_view text, char c) const {
    return Find(text, c) != std::string_view::npos;
  }

  // How many characters `c` end the text; a second byte equal to `c` is none.
  std::size_t TrailingCount(std::string_view text, char c) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
      count = text[i] == c ? count + 1 : 0;
    }
    return count;
  }

  bool EndsWith(std::string_view text, char c) const { return TrailingCount(text, c) > 0; }

  // Upper case of the ASCII letters that are characters of their own; the
  // bytes of double-byte characters stay as they are.
  std::string Upper(std::string_view text) const {
    std::string upper(text);
    for (std::size_t i = 0; i < upper.size(); i += CharLength(upper, i))
      upper[i] = UpperAscii(upper[i]);
    return upper;
  }

  // Upper case of an ASCII letter; any other byte as it is.
  static char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }

 private:
  std::bitset<256> leadBytes_;
};

}  // namespace quillmere
