#include "rewrite/passes.h"

#include <string>

#include "paths/paths.h"
#include "platform/errors.h"

namespace quillmere {
namespace {

// The reader's default for ReplaceOpt: no usable value under that name.
constexpr const char* kNoValue = "~*~";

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
int32_t FindOption(const CodePage& cp, const TokenList& tokens, int32_t from,
                   const std::string& upperName) {
  const int32_t count = tokens.Count();
  for (int32_t k = from; k < count; ++k) {
    if (cp.Upper(tokens.OptionName(k)) == upperName) return k;
  }
  return count;
}

// A bare-name entry also matches a token that ends in "\" followed by it.
bool FileEntryMatches(const CodePage& cp, const std::string& upperToken,
                      const std::string& upperEntry) {
  if (upperToken == upperEntry) return true;
  if (cp.Contains(upperEntry, '\\') || upperToken.size() <= upperEntry.size()) return false;
  const size_t tail = upperToken.size() - upperEntry.size();
  // A real backslash in front also puts `tail` on a character boundary.
  return cp.EndsWith(std::string_view(upperToken).substr(0, tail), '\\') &&
         upperToken.compare(tail, std::string::npos, upperEntry) == 0;
}

// Takes out the first leading file that `upperEntry` names; true when one went.
bool RemoveFile(const CodePage& cp, TokenList& tokens, int32_t& boundary,
                const std::string& upperEntry) {
  for (int32_t k = 0; k < boundary; ++k) {
    if (FileEntryMatches(cp, cp.Upper(tokens.Token(k)), upperEntry)) {
      tokens.Remove(k);
      --boundary;
      return true;
    }
  }
  return false;
}

bool RemoveOption(const CodePage& cp, TokenList& tokens, int32_t boundary,
                  const std::string& upperName) {
  const int32_t k = FindOption(cp, tokens, boundary, upperName);
  if (k == tokens.Count()) return false;
  tokens.Remove(k);
  return true;
}

// A file entry without "\" lies in the configuration file's directory; when
// that directory cannot be had, the entry is used as written.
std::string PlaceFileEntry(const ConfigFile& file, Platform& os, const std::string& entry) {
  const CodePage cp = os.AnsiCodePage();
  if (cp.Contains(entry, '\\')) return entry;
  try {
    return AddBackslash(cp, DirectoryPart(os, file.Path())) + entry;
  } catch (const AppException&) {
    return entry;
  }
}

void AddOption(const CodePage& cp, TokenList& tokens, int32_t boundary, const std::string& entry,
               const std::string& upperName, Placement placement) {
  const int32_t k = FindOption(cp, tokens, boundary, upperName);
  if (k < tokens.Count()) {
    tokens.SetToken(k, entry);
  } else {
    tokens.Insert(entry, placement == Placement::kInsert ? boundary : k);
  }
}

}  // namespace

bool ReplaceObjects(TokenList& tokens, const ConfigFile& file, Platform& os) {
  const CodePage cp = os.AnsiCodePage();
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
      tokens.SetToken(i,
                      cp.Contains(value, '\\') ? value : AddBackslash(cp, parts.directory) + value);
    } catch (const AppException&) {
      // A token that gives no path stays as it is; the next one is handled afresh.
    }
  }
  return changed;
}

bool ReplaceOptions(TokenList& tokens, const ConfigFile& file) {
  bool changed = false;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const std::string name = tokens.OptionName(i);
    if (name.empty()) continue;
    const std::string value = file.ReadString("ReplaceOpt", name, kNoValue);
    if (value == kNoValue) continue;
    changed = true;
    tokens.SetToken(i, "/" + name + ":" + value);
  }
  return changed;
}

bool RemoveEntries(TokenList& tokens, const ConfigFile& file, Platform& os) {
  const CodePage cp = os.AnsiCodePage();
  bool changed = false;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = cp.Upper(file.ReadString("Remove", std::to_string(n), ""));
    if (entry.empty()) break;
    const std::string name = OptionNameOf(entry);
    const bool removed = name.empty() ? RemoveFile(cp, tokens, boundary, entry)
                                      : RemoveOption(cp, tokens, boundary, name);
    changed = changed || removed;
  }
  return changed;
}

bool AddEntries(TokenList& tokens, const ConfigFile& file, Platform& os, Placement placement) {
  const CodePage cp = os.AnsiCodePage();
  const std::string section = placement == Placement::kInsert ? "Insert" : "Append";
  bool changed = false;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = file.ReadString(section, std::to_string(n), "");
    if (entry.empty()) break;
    changed = true;  // any entry counts, even one that rewrites a token to itself
    const std::string name = cp.Upper(OptionNameOf(entry));
    if (!name.empty()) {
      AddOption(cp, tokens, boundary, entry, name, placement);
    } else {
      tokens.Insert(PlaceFileEntry(file, os, entry),
                    placement == Placement::kInsert ? 0 : boundary);
      ++boundary;
    }
  }
  return changed;
}

}  // namespace quillmere
