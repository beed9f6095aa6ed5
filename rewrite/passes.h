// The five rewriting passes over the token list, each reading its own section
// of the configuration file. Each returns true when it changed (or, by its own
// rule, claims to have changed) the list.
#pragma once

#include "config/config_file.h"
#include "platform/platform.h"
#include "tokenizer/token_list.h"

namespace quillmere {

// ReplaceObj: a token whose file name is a key is replaced by its value.
bool ReplaceObjects(TokenList& tokens, const ConfigFile& file, Platform& os);
// ReplaceOpt: an option whose name is a key gets the key's value.
bool ReplaceOptions(TokenList& tokens, const ConfigFile& file);
// Remove: numbered entries, each taking out one option or one leading file.
bool RemoveEntries(TokenList& tokens, const ConfigFile& file);

// Where AddEntries puts what its section names.
enum class Placement {
  kInsert,  // section Insert: options in front of the first option, files first
  kAppend,  // section Append: options at the end, files behind the leading files
};
bool AddEntries(TokenList& tokens, const ConfigFile& file, Platform& os, Placement placement);

}  // namespace quillmere
