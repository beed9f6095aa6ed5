#include "rewrite/passes.h"

#include <string>

#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace quillmere {
namespace {

// The reader's default for ReplaceOpt: no usable value under that name.
constexpr const char* kNoValue = "~*~";

bool HasBackslash(const std::string& s) { return s.find('\\') != std::string::npos; }

// The index of the first option token, or the token count when there is none;
// the tokens in front of it are the leading input files.
int32_t OptionBoundary(const TokenList& tokens) {
  const int32_t count = tokens.Count();
  for (int32_t i = 0; i < count; ++i) {
    if (!tokens.OptionName(i).empty()) return i;
  }
  return count;
}

// The first option token at or behind `from` named `upperName` (upper case),
// or the token count when there is none.
int32_t FindOption(const TokenList& tokens, int32_t from, const std::string& upperName) {
  const int32_t count = tokens.Count();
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
bool RemoveFile(TokenList& tokens, int32_t& boundary, const std::string& upperEntry) {
  for (int32_t k = 0; k < boundary; ++k) {
    if (FileEntryMatches(Upper(tokens.Token(k)), upperEntry)) {
      tokens.Remove(k);
      --boundary;
      return true;
    }
  }
  return false;
}

bool RemoveOption(TokenList& tokens, int32_t boundary, const std::string& upperName) {
  const int32_t k = FindOption(tokens, boundary, upperName);
  if (k == tokens.Count()) return false;
  tokens.Remove(k);
  return true;
}

// A file entry without "\" lies in the configuration file's directory; when
// that directory cannot be had, the entry is used as written.
std::string PlaceFileEntry(const ConfigFile& file, Platform& os, const std::string& entry) {
  if (HasBackslash(entry)) return entry;
  try {
    return AddBackslash(DirectoryPart(os, file.Path())) + entry;
  } catch (const AppException&) {
    return entry;
  }
}

void AddOption(TokenList& tokens, int32_t boundary, const std::string& entry,
               const std::string& upperName, Placement placement) {
  const int32_t k = FindOption(tokens, boundary, upperName);
  if (k < tokens.Count()) {
    tokens.SetToken(k, entry);
  } else {
    tokens.Insert(entry, placement == Placement::kInsert ? boundary : k);
  }
}

}  // namespace

bool ReplaceObjects(TokenList& tokens, const ConfigFile& file, Platform& os) {
  bool changed = false;
  const int32_t count = tokens.Count();
  for (int32_t i = 0; i < count; ++i) {
    try {
      const std::string token = tokens.Token(i);
      const PathParts parts = SplitIntoParts(os, token);
      if (parts.fileName.empty()) continue;
      const std::string value = file.ReadString("ReplaceObj", parts.fileName, "");
      if (value.empty()) continue;
      changed = true;
      tokens.SetToken(i, HasBackslash(value) ? value : AddBackslash(parts.directory) + value);
    } catch (const AppException&) {
      // A token that gives no path stays as it is; the next one is handled afresh.
    }
  }
  return changed;
}

bool ReplaceOptions(TokenList& tokens, const ConfigFile& file) {
  bool changed = false;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    try {
      const std::string name = tokens.OptionName(i);
      if (name.empty()) continue;
      const std::string value = file.ReadString("ReplaceOpt", name, kNoValue);
      if (value == kNoValue) continue;
      changed = true;
      tokens.SetToken(i, "/" + name + ":" + value);
    } catch (const AppException&) {
      // Skip this token only.
    }
  }
  return changed;
}

bool RemoveEntries(TokenList& tokens, const ConfigFile& file) {
  bool changed = false;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = Upper(file.ReadString("Remove", std::to_string(n), ""));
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

bool AddEntries(TokenList& tokens, const ConfigFile& file, Platform& os, Placement placement) {
  const std::string section = placement == Placement::kInsert ? "Insert" : "Append";
  bool changed = false;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = file.ReadString(section, std::to_string(n), "");
    if (entry.empty()) break;
    changed = true;  // any entry counts, even one that rewrites a token to itself
    try {
      const std::string name = Upper(OptionNameOf(entry));
      if (!name.empty()) {
        AddOption(tokens, boundary, entry, name, placement);
      } else {
        tokens.Insert(PlaceFileEntry(file, os, entry),
                      placement == Placement::kInsert ? 0 : boundary);
        ++boundary;
      }
    } catch (const AppException&) {
      // Skip this entry only.
    }
  }
  return changed;
}

}  // namespace quillmere
