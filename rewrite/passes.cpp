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

// The token list of an entry pass with what its comparisons derive from each
// token (its text and its option name in upper case) worked out once per
// token, not once per entry, and kept in step as the pass changes the list.
class EntryTokens {
 public:
  EntryTokens(const CodePage& cp, TokenList& tokens) : cp_(cp), tokens_(tokens) {
    for (int32_t i = 0; i < tokens.Count(); ++i) upper_.push_back(UpperOf(tokens.Token(i)));
    boundary_ = OptionBoundary(tokens);
  }

  const CodePage& Cp() const { return cp_; }
  int32_t Count() const { return tokens_.Count(); }
  // The option boundary, kept as files go in and out in front of it.
  int32_t Boundary() const { return boundary_; }
  const std::string& Token(int32_t k) const { return tokens_.Token(k); }
  const std::string& UpperToken(int32_t k) const { return upper_[k].token; }

  // The first option token at or behind `from` named `upperName` (upper
  // case), or the token count when there is none.
  int32_t FindOption(int32_t from, const std::string& upperName) const {
    for (int32_t k = from; k < Count(); ++k) {
      if (upper_[k].optionName == upperName) return k;
    }
    return Count();
  }

  void Remove(int32_t k) {
    tokens_.Remove(k);
    upper_.erase(upper_.begin() + k);
    if (k < boundary_) --boundary_;
  }
  // A file put in at or in front of the boundary stays among the leading files.
  void InsertFile(const std::string& token, int32_t k) {
    Insert(token, k);
    ++boundary_;
  }
  void InsertOption(const std::string& token, int32_t k) { Insert(token, k); }
  void Set(int32_t k, const std::string& token) {
    tokens_.SetToken(k, token);
    upper_[k] = UpperOf(token);
  }

 private:
  struct Upper {
    std::string token;
    std::string optionName;
  };
  Upper UpperOf(const std::string& token) const {
    return {cp_.Upper(token), cp_.Upper(OptionNameOf(token))};
  }
  void Insert(const std::string& token, int32_t k) {
    tokens_.Insert(token, k);
    upper_.insert(upper_.begin() + k, UpperOf(token));
  }

  const CodePage& cp_;
  TokenList& tokens_;
  std::vector<Upper> upper_;
  int32_t boundary_ = 0;
};

// A bare-name entry (one without "\") also matches a token that ends in "\"
// followed by it.
bool FileEntryMatches(const CodePage& cp, const std::string& upperToken,
                      const std::string& upperEntry, bool bareEntry) {
  if (upperToken == upperEntry) return true;
  if (!bareEntry || upperToken.size() <= upperEntry.size()) return false;
  const size_t tail = upperToken.size() - upperEntry.size();
  // A real backslash in front also puts `tail` on a character boundary.
  return upperToken.compare(tail, std::string::npos, upperEntry) == 0 &&
         cp.EndsWith(std::string_view(upperToken).substr(0, tail), '\\');
}

// Where a removal took its token out, and what the token was.
struct Removed {
  int32_t index;
  std::string token;
};

std::optional<Removed> RemoveAt(EntryTokens& tokens, int32_t k) {
  Removed removed{k, tokens.Token(k)};
  tokens.Remove(k);
  return removed;
}

// Takes out the first leading file that `upperEntry` names.
std::optional<Removed> RemoveFile(EntryTokens& tokens, const std::string& upperEntry) {
  const bool bare = !tokens.Cp().Contains(upperEntry, '\\');
  for (int32_t k = 0; k < tokens.Boundary(); ++k) {
    if (FileEntryMatches(tokens.Cp(), tokens.UpperToken(k), upperEntry, bare))
      return RemoveAt(tokens, k);
  }
  return std::nullopt;
}

std::optional<Removed> RemoveOption(EntryTokens& tokens, const std::string& upperName) {
  const int32_t k = tokens.FindOption(tokens.Boundary(), upperName);
  if (k == tokens.Count()) return std::nullopt;
  return RemoveAt(tokens, k);
}

// Sets the first option of that name, or puts the entry in; the change made.
Change AddOption(EntryTokens& tokens, const std::string& entry, const std::string& upperName,
                 Placement placement) {
  Change change;
  change.after = entry;
  const int32_t k = tokens.FindOption(tokens.Boundary(), upperName);
  if (k < tokens.Count()) {
    change.before = tokens.Token(k);
    change.position = k;
    tokens.Set(k, entry);
  } else {
    change.position = placement == Placement::kInsert ? tokens.Boundary() : k;
    tokens.InsertOption(entry, change.position);
  }
  return change;
}

}  // namespace

const PassRow* PassOfRules(Key key) {
  for (const PassRow& row : Passes()) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

Key RulesOf(Pass pass) {
  for (const PassRow& row : Passes()) {
    if (row.pass == pass) return row.key;
  }
  // The sections after the passes: Exports, and Image, by its key that
  // changes the line.
  return pass == Pass::kExports ? Key::kExports : Key::kDynamicBase;
}

std::string_view SectionName(Pass pass) { return RowOf(RulesOf(pass)).section; }

Changes ReplaceObjects(TokenList& tokens, const ConfigFile& file, PassRoles& roles) {
  const CodePage& cp = roles.cp;
  const std::string section(SectionName(Pass::kReplaceObj));
  const KeyFilter keys = file.Keys(section);
  Changes changes;
  PathSplitter& paths = roles.paths;
  const int32_t count = tokens.Count();
  for (int32_t i = 0; i < count; ++i) {
    const std::string& token = tokens.Token(i);
    // A token that gives no path stays as it is.
    const std::optional<PathSplitter::Parts> parts = paths.Split(token);
    if (!parts || parts->fileName.empty() || !keys.MayHold(parts->fileName)) continue;
    const std::string name(parts->fileName);
    const std::string value = file.ReadString(section, name, "");
    if (value.empty()) continue;
    std::string replaced =
        cp.Contains(value, '\\') ? value : AddBackslash(cp, std::string(parts->directory)) + value;
    changes.push_back({Pass::kReplaceObj, name, token, replaced, i});
    tokens.SetToken(i, std::move(replaced));
  }
  return changes;
}

Changes ReplaceOptions(TokenList& tokens, const ConfigFile& file) {
  const std::string section(SectionName(Pass::kReplaceOpt));
  const KeyFilter keys = file.Keys(section);
  Changes changes;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const std::string name = tokens.OptionName(i);
    if (name.empty() || !keys.MayHold(name)) continue;
    const std::string value = file.ReadString(section, name, kNoValue);
    if (value == kNoValue) continue;
    std::string replaced = "/" + name + ":" + value;
    changes.push_back({Pass::kReplaceOpt, name, tokens.Token(i), replaced, i});
    tokens.SetToken(i, std::move(replaced));
  }
  return changes;
}

Changes RemoveEntries(TokenList& list, const ConfigFile& file, PassRoles& roles) {
  const CodePage& cp = roles.cp;
  std::optional<EntryTokens>
      entryTokens;  // made for the first entry: an empty section costs nothing
  const std::string section(SectionName(Pass::kRemove));
  Changes changes;
  for (int64_t n = 1;; ++n) {
    const std::string entry = cp.Upper(file.ReadString(section, std::to_string(n), ""));
    if (entry.empty()) break;
    EntryTokens& tokens = entryTokens ? *entryTokens : entryTokens.emplace(cp, list);
    const std::string name = OptionNameOf(entry);
    const std::optional<Removed> removed =
        name.empty() ? RemoveFile(tokens, entry) : RemoveOption(tokens, name);
    if (removed) {
      changes.push_back(
          {Pass::kRemove, std::to_string(n), removed->token, std::nullopt, removed->index});
    }
  }
  return changes;
}

Changes AddEntries(TokenList& list, const ConfigFile& file, PassRoles& roles, Placement placement) {
  const CodePage& cp = roles.cp;
  std::optional<EntryTokens>
      entryTokens;  // made for the first entry: an empty section costs nothing
  const Pass pass = placement == Placement::kInsert ? Pass::kInsert : Pass::kAppend;
  const std::string section(SectionName(pass));
  Changes changes;
  for (int64_t n = 1;; ++n) {
    const std::string entry = file.ReadString(section, std::to_string(n), "");
    if (entry.empty()) break;
    EntryTokens& tokens = entryTokens ? *entryTokens : entryTokens.emplace(cp, list);
    const std::string name = cp.Upper(OptionNameOf(entry));
    Change change;
    if (!name.empty()) {
      change = AddOption(tokens, entry, name, placement);
    } else {
      change.after = file.Place(entry);
      change.position = placement == Placement::kInsert ? 0 : tokens.Boundary();
      tokens.InsertFile(*change.after, change.position);
    }
    change.pass = pass;
    change.entry = std::to_string(n);
    changes.push_back(std::move(change));
  }
  return changes;
}

namespace {

// The passes that read more or less than the others, as rows of the table.
Changes ReplaceOptionsOf(TokenList& tokens, const ConfigFile& file, PassRoles&) {
  return ReplaceOptions(tokens, file);
}
Changes InsertEntries(TokenList& tokens, const ConfigFile& file, PassRoles& roles) {
  return AddEntries(tokens, file, roles, Placement::kInsert);
}
Changes AppendEntries(TokenList& tokens, const ConfigFile& file, PassRoles& roles) {
  return AddEntries(tokens, file, roles, Placement::kAppend);
}

}  // namespace

const std::vector<PassRow>& Passes() {
  static const std::vector<PassRow> passes = {
      {Pass::kReplaceObj, Key::kReplaceObj, PassEffect::kReplaces, ReplaceObjects},
      {Pass::kReplaceOpt, Key::kReplaceOpt, PassEffect::kReplaces, ReplaceOptionsOf},
      {Pass::kRemove, Key::kRemove, PassEffect::kRemoves, RemoveEntries},
      {Pass::kInsert, Key::kInsert, PassEffect::kAdds, InsertEntries},
      {Pass::kAppend, Key::kAppend, PassEffect::kAdds, AppendEntries},
  };
  return passes;
}

}  // namespace quillmere
