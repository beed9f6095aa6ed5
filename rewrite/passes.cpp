#include "rewrite/passes.h"

#include <cctype>
#include <string>

#include "config/config_file.h"
#include "paths/file_tool.h"

namespace quillmere {
namespace {

// The reader's default for ReplaceOpt: no usable value under that name.
constexpr const char* kNoValue = "~*~";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool HasBackslash(const std::string& s) { return s.find('\\') != std::string::npos; }

// The index of the first option token, or the token count when there is none;
// the tokens in front of it are the leading input files.
int32_t OptionBoundary(const CTokenizer& tokens) {
  const int32_t count = tokens.TokenCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!tokens.OptionName(i).empty()) return i;
  }
  return count;
}

// The first option token at or behind `from` named `upperName` (upper case),
// or the token count when there is none.
int32_t FindOption(const CTokenizer& tokens, int32_t from, const std::string& upperName) {
  const int32_t count = tokens.TokenCount();
  for (int32_t k = from; k < count; ++k) {
    if (Upper(tokens.OptionName(k)) == upperName) return k;
  }
  return count;
}

// A bare-name entry also matches a token that ends in "\" followed by it.
bool FileEntryMatches(const std::string& upperToken, const std::string& upperEntry) {
  if (upperToken == upperEntry) return true;
  if (HasBackslash(upperEntry) || upperToken.size() <= upperEntry.size()) return false;
  const size_t tail = upperToken.size() - upperEntry.size();
  return upperToken[tail - 1] == '\\' &&
         upperToken.compare(tail, std::string::npos, upperEntry) == 0;
}

// Takes out the first leading file that `upperEntry` names; true when one went.
bool RemoveFile(CTokenizer& tokens, int32_t& boundary, const std::string& upperEntry) {
  for (int32_t k = 0; k < boundary; ++k) {
    if (FileEntryMatches(Upper(tokens.Token(k)), upperEntry)) {
      tokens.Remove(k);
      --boundary;
      return true;
    }
  }
  return false;
}

bool RemoveOption(CTokenizer& tokens, int32_t boundary, const std::string& upperName) {
  const int32_t k = FindOption(tokens, boundary, upperName);
  if (k == tokens.TokenCount()) return false;
  tokens.Remove(k);
  return true;
}

// A file entry without "\" lies in the configuration file's directory; when
// that directory cannot be had, the entry is used as written.
std::string PlaceFileEntry(const Globals& g, Platform& os, const std::string& entry) {
  if (HasBackslash(entry)) return entry;
  try {
    return AddBackslash(DirectoryPart(os, g.InfFile)) + entry;
  } catch (const AppException&) {
    return entry;
  }
}

void AddOption(CTokenizer& tokens, int32_t boundary, const std::string& entry,
               const std::string& upperName, bool bInsert) {
  const int32_t k = FindOption(tokens, boundary, upperName);
  if (k < tokens.TokenCount()) {
    tokens.SetToken(k, entry);
  } else {
    tokens.Insert(entry, bInsert ? boundary : k);
  }
}

}  // namespace

bool ReplaceObjects(Globals& g, Platform& os) {
  if (!g.Tokens) return false;
  CTokenizer& tokens = *g.Tokens;
  bool changed = false;
  const int32_t count = tokens.TokenCount();
  for (int32_t i = 0; i < count; ++i) {
    try {
      const std::string token = tokens.Token(i);
      const PathParts parts = SplitIntoParts(os, token);
      if (parts.fileName.empty()) continue;
      const std::string value = ReadConfigString(g, os, "ReplaceObj", parts.fileName, "");
      if (value.empty()) continue;
      changed = true;
      tokens.SetToken(i, HasBackslash(value) ? value : AddBackslash(parts.directory) + value);
    } catch (const AppException&) {
      // A token that gives no path stays as it is; the next one is handled afresh.
    }
  }
  return changed;
}

bool ReplaceOptions(Globals& g, Platform& os) {
  if (!g.Tokens) return false;
  CTokenizer& tokens = *g.Tokens;
  bool changed = false;
  for (int32_t i = 0; i < tokens.TokenCount(); ++i) {
    try {
      const std::string name = tokens.OptionName(i);
      if (name.empty()) continue;
      const std::string value = ReadConfigString(g, os, "ReplaceOpt", name, kNoValue);
      if (value == kNoValue) continue;
      changed = true;
      tokens.SetToken(i, "/" + name + ":" + value);
    } catch (const AppException&) {
      // Skip this token only.
    }
  }
  return changed;
}

bool RemoveEntries(Globals& g, Platform& os) {
  if (!g.Tokens) return false;
  CTokenizer& tokens = *g.Tokens;
  bool changed = false;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = Upper(ReadConfigString(g, os, "Remove", std::to_string(n), ""));
    if (entry.empty()) break;
    try {
      const std::string name = OptionNameOf(entry);
      const bool removed =
          name.empty() ? RemoveFile(tokens, boundary, entry) : RemoveOption(tokens, boundary, name);
      changed = changed || removed;
    } catch (const AppException&) {
      // Skip this entry only.
    }
  }
  return changed;
}

bool AddEntries(Globals& g, Platform& os, bool bInsert) {
  if (!g.Tokens) return false;
  CTokenizer& tokens = *g.Tokens;
  const std::string section = bInsert ? "Insert" : "Append";
  bool changed = false;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = ReadConfigString(g, os, section, std::to_string(n), "");
    if (entry.empty()) break;
    changed = true;  // any entry counts, even one that rewrites a token to itself
    try {
      const std::string name = Upper(OptionNameOf(entry));
      if (!name.empty()) {
        AddOption(tokens, boundary, entry, name, bInsert);
      } else {
        tokens.Insert(PlaceFileEntry(g, os, entry), bInsert ? 0 : boundary);
        ++boundary;
      }
    } catch (const AppException&) {
      // Skip this entry only.
    }
  }
  return changed;
}

}  // namespace quillmere
