/*
 * Parses a configuration text once into sections and keys, then answers lookups from two maps. The
 * constructor cuts the text into numbered lines and hands each to AddLine, which opens a section
 * or adds a key to the latest one. The maps hold places in the vectors, not pointers, and keep the
 * first of equal names. FindSection and FindKey search them by trimmed upper-case names; Lookup
 * then passes the stored value, still quoted and uncut, through Copied. The constructor decodes
 * nothing, so a file's bytes go through Decoded first.
 */
#include "platform/profile_text.h"

#include <algorithm>
#include <utility>

namespace quillmere {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x80 up fail whether char is signed or not: they are negative in one case and above
// 0x7E in the other.
bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// UTF-8 with its characters beyond ASCII, and bytes that are none, as "?".
std::string Utf8AsAscii(std::string_view text) {
  std::string ascii;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The length the lead byte announces; 0 for a byte that starts no character, such as 0x80 or
    // 0xC0.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    std::size_t next = 1;
    while (next < length && i + next < text.size() && (text[i + next] & 0xC0) == 0x80) ++next;
    ascii += lead < 0x80 ? static_cast<char>(lead) : '?';
    // A broken character is left by its first byte only, so that what follows is kept: 0xE9 before
    // "!" announces 3 bytes, next stays 1, and "!" is read on its own.
    i += next == length ? length : 1;
  }
  return ascii;
}

}  // namespace

ProfileText::ProfileText(std::string_view text, const CodePage& cp) : cp_(cp) {
  sections_.push_back({});  // the keys in front of the first section head: no lookup finds them
  int number = 1;
  for (std::size_t start = 0; start < text.size(); ++number) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    AddLine(text.substr(start, end - start), number);
    // Without a line end after the last line, end is text.size(), and start passes it to end the
    // loop.
    const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
}

void ProfileText::AddLine(std::string_view raw, int number) {
  const std::string_view line = Trim(raw);
  if (line.empty()) return;
  if (line.front() == '[') {
    const std::size_t close = cp_.FindLast(line, ']');
    if (close != std::string_view::npos && close > 0) {
      // The index entry is made before the push_back, while sections_.size() is still the place
      // the new section will get.
      std::string name(Trim(line.substr(1, close - 1)));
      // Only the first section of a name is indexed: the reader never searches another.
      firstSections_.try_emplace(cp_.Upper(name), sections_.size());
      sections_.push_back({std::move(name), number, {}});
      return;
    }
  }
  // A line with "[" but no closing bracket ends up here too.
  Key key;
  const std::size_t eq = line.find('=');  // never the second byte of a character
  key.name = std::string(TrimRight(line.substr(0, eq)));
  if (eq != std::string_view::npos) key.value = std::string(TrimLeft(line.substr(eq + 1)));
  key.line = number;
  Section& section = sections_.back();
  const std::size_t place = sections_.size() - 1;
  // In a second [S], Find gives the place of the first, so its keys are stored but not indexed. A
  // key without a value is indexed like the others and hides a later one of its name.
  if (section.line != 0 && Find(section.name) == place)
    firstKeys_.try_emplace(KeyRef{place, cp_.Upper(key.name)}, section.keys.size());
  section.keys.push_back(std::move(key));
}

std::string ProfileText::Decoded(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8AsAscii(bytes.substr(3));
  if (!HasUtf16Mark(bytes)) return std::string(bytes);
  const std::size_t low = bytes[0] == '\xFF' ? 0 : 1;  // the byte of the low half of a unit
  std::string text;
  // An odd byte at the end makes no unit and is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(bytes[i + low]) |
                          static_cast<unsigned char>(bytes[i + 1 - low]) << 8;
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return text;
}

bool ProfileText::HasUtf16Mark(std::string_view bytes) {
  return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

std::size_t ProfileText::Find(std::string_view section) const {
  const auto it = firstSections_.find(cp_.Upper(Trim(section)));
  return it == firstSections_.end() ? std::string_view::npos : it->second;
}

const ProfileText::Section* ProfileText::FindSection(std::string_view name) const {
  const std::size_t place = Find(name);
  // Points into sections_, which only the constructor fills, so it holds as long as this object is
  // left in place and unchanged.
  return place == std::string_view::npos ? nullptr : &sections_[place];
}

const ProfileText::Key* ProfileText::FindKey(std::string_view section, std::string_view key) const {
  const std::size_t place = Find(section);
  if (place == std::string_view::npos) return nullptr;
  const auto it = firstKeys_.find(KeyRef{place, cp_.Upper(Trim(key))});
  return it == firstKeys_.end() ? nullptr : &sections_[place].keys[it->second];
}

std::string ProfileText::Lookup(std::string_view section, std::string_view key) const {
  if (Trim(key).empty()) return {};  // the reader gives nothing for an empty name
  const Key* found = FindKey(section, key);
  return found && found->value ? Copied(*found->value) : std::string();
}

std::vector<std::string> ProfileText::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const Section* s = Trim(section).empty() ? nullptr : FindSection(section);
  if (!s) return names;
  bool afterEmptyName = false;
  for (const Key& k : s->keys) {
    // A name that is not empty is always listed, repeated ones too, and ends a run of empty names.
    const bool listed = !afterEmptyName || !k.name.empty();
    afterEmptyName = k.name.empty();
    if (listed && k.value && (k.name.empty() || k.name.front() != ';')) names.push_back(k.name);
  }
  return names;
}

std::string ProfileText::Copied(std::string_view value) {
  value = value.substr(0, value.find('\0'));  // the reader's copy stops at a NUL
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (quoted) value.remove_prefix(1);
  std::string copy(value.substr(0, kProfileValueLimit));
  // The size still counts the closing quote. With 1022 characters inside the quotes it is 1023,
  // and the quote is dropped; with 1023 it is 1024, the quote is already cut off, and the last
  // character goes instead; with 1024 nothing more is removed.
  if (quoted && kProfileBuffer >= value.size()) copy.pop_back();
  return copy;
}

bool ProfileText::PlainText(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return Printable(c) || c == '\t' || c == '\r' || c == '\n'; });
}

bool ProfileText::PlainName(std::string_view name) {
  // The empty name is ruled out before front and back are read; a tab at either end fails as
  // unprintable.
  return !name.empty() && name.front() != ' ' && name.back() != ' ' &&
         std::all_of(name.begin(), name.end(), Printable);
}

}  // namespace quillmere
