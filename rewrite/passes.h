// The rewriting passes over the token list, each reading its own section of
// the configuration file, listed once in Passes(). Each returns the changes it
// made, in the order it made them; a pass whose list is empty left the tokens
// as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/keys.h"
#include "paths/paths.h"
#include "platform/platform.h"
#include "tokenizer/token_list.h"

namespace quillmere {

// The passes, in the order they run; then the changes of the section Image:
// to the line, before the link, and to the linked image, after it; then the
// /DEF: option of the section Exports.
enum class Pass { kReplaceObj, kReplaceOpt, kRemove, kInsert, kAppend, kImage, kExports };

// The entry of the table of keys that holds the pass's rules, and its section.
Key RulesOf(Pass pass);
std::string_view SectionName(Pass pass);

// One change a pass made to the token list, and the rule that made it.
struct Change {
  Pass pass = Pass::kReplaceObj;
  // ReplaceObj and ReplaceOpt: the key; Remove, Insert and Append: the
  // entry's number.
  std::string entry;
  std::optional<std::string> before;  // the token replaced or removed; none for an addition
  std::optional<std::string> after;   // the token put in; none for a removal
  // The token's index right after the change; for a removal, where it was.
  int32_t position = 0;
  bool operator==(const Change&) const = default;
};
using Changes = std::vector<Change>;

// What the passes take of the system: the ANSI code page, and the splitting
// of the line's paths (the one thing they ask the system).
struct PassRoles {
  explicit PassRoles(Platform& os) : cp(os.locale.AnsiCodePage()), paths(os) {}
  const CodePage cp;
  PathSplitter paths;
};

// ReplaceObj: a token whose file name is a key is replaced by its value.
Changes ReplaceObjects(TokenList& tokens, const ConfigFile& file, PassRoles& roles);
// ReplaceOpt: an option whose name is a key gets the key's value.
Changes ReplaceOptions(TokenList& tokens, const ConfigFile& file);
// Remove: numbered entries, each taking out one option or one leading file.
Changes RemoveEntries(TokenList& tokens, const ConfigFile& file, PassRoles& roles);

// Where AddEntries puts what its section names.
enum class Placement {
  kInsert,  // section Insert: options in front of the first option, files first
  kAppend,  // section Append: options at the end, files behind the leading files
};
// Every entry counts as a change, even one that rewrites a token to itself.
Changes AddEntries(TokenList& tokens, const ConfigFile& file, PassRoles& roles,
                   Placement placement);

// What a pass does to the tokens, as check and the fuzzer hold it to.
enum class PassEffect {
  kReplaces,  // rewrites tokens where they stand; their count stays
  kRemoves,   // takes tokens out, at most one an entry
  kAdds,      // puts tokens in (or rewrites an option named again), one an entry
};

// A pass of the link: the rules it reads, what it does, and its run.
struct PassRow {
  Pass pass;
  Key key;  // the entry of the table of keys that holds its rules, and its section
  PassEffect effect;
  Changes (*run)(TokenList& tokens, const ConfigFile& file, PassRoles& roles);
};

// The passes, in the order they run, each on the list the one before left
// it. Adding a pass is a row here, its run and its key.
const std::vector<PassRow>& Passes();

// The pass whose rules are `key`; nullptr for a key that is no pass's.
const PassRow* PassOfRules(Key key);

}  // namespace quillmere
