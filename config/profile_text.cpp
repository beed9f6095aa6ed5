#include "config/profile_text.h"

#include <algorithm>

namespace quillmere {
namespace {

// The reader's buffer: 1024 characters, NUL included.
constexpr size_t kBuffer = 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// A name the reader takes as it is: printable ASCII without a blank at
// either end (it would trim it, and an empty name has rules of its own).
bool PlainName(std::string_view name) {
  return !name.empty() && name.front() != ' ' && name.back() != ' ' &&
         std::all_of(name.begin(), name.end(), Printable);
}

// The value as the reader copies it into its buffer: one pair of enclosing
// quotes taken off when the whole value fits, cut at the buffer's size.
std::string CopyEntry(std::string_view value) {
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (quoted) value.remove_prefix(1);
  std::string copy(value.substr(0, kBuffer - 1));
  if (quoted && kBuffer >= value.size()) copy.pop_back();
  return copy;
}

}  // namespace

std::optional<ProfileText> ProfileText::Parse(std::string_view bytes) {
  if (!std::all_of(bytes.begin(), bytes.end(),
                   [](char c) { return Printable(c) || c == '\t' || c == '\r' || c == '\n'; }))
    return std::nullopt;
  ProfileText text;
  text.sections_.push_back({});  // the keys in front of the first section head
  for (size_t next = 0; next < bytes.size();) {
    const size_t start = next;
    next = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    std::string_view line = TrimRight(TrimLeft(bytes.substr(start, next - start)));
    next = std::min(bytes.find_first_not_of("\r\n", next), bytes.size());
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        text.sections_.push_back({std::string(TrimRight(TrimLeft(line.substr(1, close - 1)))), {}});
        continue;
      }
    }
    Key key;
    const size_t eq = line.find('=');
    key.name = std::string(TrimRight(line.substr(0, eq)));
    if (eq != std::string_view::npos) key.value = std::string(TrimLeft(line.substr(eq + 1)));
    // Of lines with an empty name in a row, the reader keeps the first.
    std::vector<Key>& keys = text.sections_.back().keys;
    if (!key.name.empty() || keys.empty() || !keys.back().name.empty())
      keys.push_back(std::move(key));
  }
  return text;
}

const ProfileText::Section* ProfileText::Find(std::string_view section) const {
  for (const Section& s : sections_) {
    if (SameName(s.name, section)) return &s;  // only the first of that name counts
  }
  return nullptr;
}

std::optional<std::string> ProfileText::Lookup(std::string_view section,
                                               std::string_view key) const {
  if (!PlainName(section) || !PlainName(key)) return std::nullopt;
  const Section* s = Find(section);
  if (!s) return std::string();
  for (const Key& k : s->keys) {
    if (SameName(k.name, key)) return k.value ? CopyEntry(*k.value) : std::string();
  }
  return std::string();
}

std::vector<std::string> ProfileText::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const Section* s = section.empty() ? nullptr : Find(section);
  if (!s) return names;
  for (const Key& k : s->keys) {
    if (k.value && (k.name.empty() || k.name.front() != ';')) names.push_back(k.name);
  }
  return names;
}

}  // namespace quillmere
