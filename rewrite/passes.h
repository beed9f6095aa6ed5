// The five rewriting passes over the token list, each reading its own section
// of the configuration file. Each returns the changes it made, in the order it
// made them; a pass whose list is empty left the tokens as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/keys.h"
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

// ReplaceObj: a token whose file name is a key is replaced by its value.
Changes ReplaceObjects(TokenList& tokens, const ConfigFile& file, Platform& os);
// ReplaceOpt: an option whose name is a key gets the key's value.
Changes ReplaceOptions(TokenList& tokens, const ConfigFile& file);
// Remove: numbered entries, each taking out one option or one leading file.
Changes RemoveEntries(TokenList& tokens, const ConfigFile& file, Platform& os);

// Where AddEntries puts what its section names.
enum class Placement {
  kInsert,  // section Insert: options in front of the first option, files first
  kAppend,  // section Append: options at the end, files behind the leading files
};
// Every entry counts as a change, even one that rewrites a token to itself.
Changes AddEntries(TokenList& tokens, const ConfigFile& file, Platform& os, Placement placement);

}  // namespace quillmere
