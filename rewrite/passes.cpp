#include "rewrite/passes.h"

#include <optional>
#include <string>
#include <utility>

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

// Where a removal took its token out, and what the token was.
struct Removed {
  int32_t index;
  std::string token;
};

std::optional<Removed> RemoveAt(TokenList& tokens, int32_t k) {
  Removed removed{k, tokens.Token(k)};
  tokens.Remove(k);
  return removed;
}

// Takes out the first leading file that `upperEntry` names.
std::optional<Removed> RemoveFile(const CodePage& cp, TokenList& tokens, int32_t& boundary,
                                  const std::string& upperEntry) {
  for (int32_t k = 0; k < boundary; ++k) {
    if (FileEntryMatches(cp, cp.Upper(tokens.Token(k)), upperEntry)) {
      --boundary;
      return RemoveAt(tokens, k);
    }
  }
  return std::nullopt;
}

std::optional<Removed> RemoveOption(const CodePage& cp, TokenList& tokens, int32_t boundary,
                                    const std::string& upperName) {
  const int32_t k = FindOption(cp, tokens, boundary, upperName);
  if (k == tokens.Count()) return std::nullopt;
  return RemoveAt(tokens, k);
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

// Sets the first option of that name, or puts the entry in; the change made.
Change AddOption(const CodePage& cp, TokenList& tokens, int32_t boundary, const std::string& entry,
                 const std::string& upperName, Placement placement) {
  Change change;
  change.after = entry;
  const int32_t k = FindOption(cp, tokens, boundary, upperName);
  if (k < tokens.Count()) {
    change.before = tokens.Token(k);
    change.position = k;
    tokens.SetToken(k, entry);
  } else {
    change.position = placement == Placement::kInsert ? boundary : k;
    tokens.Insert(entry, change.position);
  }
  return change;
}

}  // namespace

std::string_view SectionName(Pass pass) {
  switch (pass) {
    case Pass::kReplaceObj:
      return "ReplaceObj";
    case Pass::kReplaceOpt:
      return "ReplaceOpt";
    case Pass::kRemove:
      return "Remove";
    case Pass::kInsert:
      return "Insert";
    case Pass::kAppend:
      break;
  }
  return "Append";
}

Changes ReplaceObjects(TokenList& tokens, const ConfigFile& file, Platform& os) {
  const CodePage cp = os.AnsiCodePage();
  Changes changes;
  const int32_t count = tokens.Count();
  for (int32_t i = 0; i < count; ++i) {
    try {
      const std::string token = tokens.Token(i);
      const PathParts parts = SplitIntoParts(os, token);
      if (parts.fileName.empty()) continue;
      const std::string value = file.ReadString("ReplaceObj", parts.fileName, "");
      if (value.empty()) continue;
      std::string replaced =
          cp.Contains(value, '\\') ? value : AddBackslash(cp, parts.directory) + value;
      tokens.SetToken(i, replaced);
      changes.push_back({Pass::kReplaceObj, parts.fileName, token, std::move(replaced), i});
    } catch (const AppException&) {
      // A token that gives no path stays as it is; the next one is handled afresh.
    }
  }
  return changes;
}

Changes ReplaceOptions(TokenList& tokens, const ConfigFile& file) {
  Changes changes;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const std::string name = tokens.OptionName(i);
    if (name.empty()) continue;
    const std::string value = file.ReadString("ReplaceOpt", name, kNoValue);
    if (value == kNoValue) continue;
    std::string replaced = "/" + name + ":" + value;
    changes.push_back({Pass::kReplaceOpt, name, tokens.Token(i), replaced, i});
    tokens.SetToken(i, std::move(replaced));
  }
  return changes;
}

Changes RemoveEntries(TokenList& tokens, const ConfigFile& file, Platform& os) {
  const CodePage cp = os.AnsiCodePage();
  Changes changes;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = cp.Upper(file.ReadString("Remove", std::to_string(n), ""));
    if (entry.empty()) break;
    const std::string name = OptionNameOf(entry);
    const std::optional<Removed> removed = name.empty() ? RemoveFile(cp, tokens, boundary, entry)
                                                        : RemoveOption(cp, tokens, boundary, name);
    if (removed) {
      changes.push_back(
          {Pass::kRemove, std::to_string(n), removed->token, std::nullopt, removed->index});
    }
  }
  return changes;
}

Changes AddEntries(TokenList& tokens, const ConfigFile& file, Platform& os, Placement placement) {
  const CodePage cp = os.AnsiCodePage();
  const Pass pass = placement == Placement::kInsert ? Pass::kInsert : Pass::kAppend;
  const std::string section(SectionName(pass));
  Changes changes;
  int32_t boundary = OptionBoundary(tokens);
  for (int64_t n = 1;; ++n) {
    const std::string entry = file.ReadString(section, std::to_string(n), "");
    if (entry.empty()) break;
    const std::string name = cp.Upper(OptionNameOf(entry));
    Change change;
    if (!name.empty()) {
      change = AddOption(cp, tokens, boundary, entry, name, placement);
    } else {
      change.after = PlaceFileEntry(file, os, entry);
      change.position = placement == Placement::kInsert ? 0 : boundary;
      tokens.Insert(*change.after, change.position);
      ++boundary;
    }
    change.pass = pass;
    change.entry = std::to_string(n);
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace quillmere
