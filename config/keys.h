// Every section and key of Quillmere.inf, once: its name, its section, its
// default, how its value is read and the findings of check that concern it.
// The settings, the passes, check, the fuzz generator and the user guide's
// table of keys (a test holds the guide to it) take them from here. A new
// key or section is a new line of kKeys, with its Key.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/finding_codes.h"

namespace quillmere {

// The keys, in the order of kKeys. A section of rules (ReplaceObj, ...) is
// one entry: its keys are names of the line or numbers.
enum class Key {
  kLinker,
  kRedirect,
  kOutFile,
  kLinkerTimeout,
  kVerbose,
  kShowCmd,
  kReplaceObj,
  kReplaceOpt,
  kRemove,
  kInsert,
  kAppend,
  kNxCompat,
  kDynamicBase,
  kLargeAddressAware,
  kTerminalServerAware,
  kManifest,
  kTimestamp,
  kChecksum,
  kAfterLink,
  kExports,
};

// How a value is read.
enum class ValueRead {
  kExpandedPath,  // a path; %NAME% references to the environment expanded, taken whole
  kFlag,          // a number: 0 off, any other on; anything else gives the default
  kWholeNumber,   // a 32-bit whole number; anything else gives the default
  kBesideFile,    // a file; a name without "\" lies beside Quillmere.inf
  kByFileName,    // a rule per key: the key is a file name of the line
  kByOptionName,  // a rule per key: the key is an option name without "/"
  kNumbered,      // entries 1, 2, 3 ..., read up to the first missing or empty one
  kSeconds,       // seconds since 1970; %NAME% references to the environment expanded
};

struct KeyRow {
  Key key;
  std::string_view section;
  std::string_view name;  // empty for a section of rules, whose keys are `keys`
  std::string_view keys;  // what the keys of a section of rules are, in the guide's words
  // What a missing or empty value gives; empty: nothing (or, for Linker,
  // the default linker, worked out by the link).
  std::string_view fallback;
  std::string_view shownDefault;  // the default in the guide's table
  ValueRead read;
  std::array<FindingCode, 8> findings;  // those that concern it; FindingCode{} fills the rest
};

// clang-format off
inline constexpr KeyRow kKeys[] = {
    {Key::kLinker, "Options", "Linker", "", "", "`LINK0.EXE` beside `LINK.EXE`",
     ValueRead::kExpandedPath,
     {FindingCode::kLinkerMissing, FindingCode::kLinkerIsQuillmere, FindingCode::kLinkerRelative}},
    {Key::kRedirect, "Options", "Redirect", "", "1", "1", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber}},
    {Key::kOutFile, "Options", "OutFile", "", "Link.log", "`Link.log`", ValueRead::kBesideFile,
     {FindingCode::kLogFolderMissing, FindingCode::kLogIsALinkFile,
      FindingCode::kVariableInOutFile, FindingCode::kLogIsAProgram,
      FindingCode::kLogNamedAsAProgram}},
    {Key::kLinkerTimeout, "Options", "LinkerTimeout", "", "60000", "60000",
     ValueRead::kWholeNumber,
     {FindingCode::kTimeoutNotANumber, FindingCode::kNoTimeAtAll}},
    {Key::kVerbose, "Options", "Verbose", "", "0", "0", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber}},
    {Key::kShowCmd, "Options", "ShowCmd", "", "0", "0", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber}},
    {Key::kReplaceObj, "ReplaceObj", "", "a file name such as `Module1.OBJ`", "", "none",
     ValueRead::kByFileName,
     {FindingCode::kReplaceObjFolder, FindingCode::kReplaceObjFileMissing,
      FindingCode::kRuleWithoutValue, FindingCode::kRewritesAnOption,
      FindingCode::kMatchesNothing}},
    {Key::kReplaceOpt, "ReplaceOpt", "", "an option name without `/`, such as `SUBSYSTEM`", "",
     "none", ValueRead::kByOptionName,
     {FindingCode::kReplaceOptSlash, FindingCode::kNearAnOption, FindingCode::kRuleWithoutValue,
      FindingCode::kMatchesNothing, FindingCode::kOptionFileMissing,
      FindingCode::kOptionFolderMissing}},
    {Key::kRemove, "Remove", "", "`1`, `2`, ...", "", "none", ValueRead::kNumbered,
     {FindingCode::kEntryBehindAGap, FindingCode::kEntryNotNumbered, FindingCode::kEntryWithADash,
      FindingCode::kNearAnOption, FindingCode::kMatchesNothing, FindingCode::kRemovesAnotherValue}},
    {Key::kInsert, "Insert", "", "`1`, `2`, ...", "", "none", ValueRead::kNumbered,
     {FindingCode::kEntryBehindAGap, FindingCode::kEntryNotNumbered, FindingCode::kEntryWithADash,
      FindingCode::kNearAnOption, FindingCode::kEntryFileMissing, FindingCode::kOptionFileMissing,
      FindingCode::kOptionFolderMissing}},
    {Key::kAppend, "Append", "", "`1`, `2`, ...", "", "none", ValueRead::kNumbered,
     {FindingCode::kEntryBehindAGap, FindingCode::kEntryNotNumbered, FindingCode::kEntryWithADash,
      FindingCode::kNearAnOption, FindingCode::kEntryFileMissing, FindingCode::kOptionFileMissing,
      FindingCode::kOptionFolderMissing}},
    {Key::kNxCompat, "Image", "NxCompat", "", "0", "0", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber, FindingCode::kFlagNotZeroOrOne}},
    {Key::kDynamicBase, "Image", "DynamicBase", "", "0", "0", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber, FindingCode::kFlagNotZeroOrOne,
      FindingCode::kDynamicBaseWithFixed}},
    {Key::kLargeAddressAware, "Image", "LargeAddressAware", "", "0", "0", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber, FindingCode::kFlagNotZeroOrOne}},
    {Key::kTerminalServerAware, "Image", "TerminalServerAware", "", "0", "0", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber, FindingCode::kFlagNotZeroOrOne}},
    {Key::kManifest, "Image", "Manifest", "", "", "none", ValueRead::kBesideFile,
     {FindingCode::kManifestMissing, FindingCode::kManifestNotXml}},
    {Key::kTimestamp, "Image", "Timestamp", "", "", "none", ValueRead::kSeconds,
     {FindingCode::kTimestampNotSeconds}},
    {Key::kChecksum, "Image", "Checksum", "", "0", "0", ValueRead::kFlag,
     {FindingCode::kFlagNotANumber, FindingCode::kFlagNotZeroOrOne}},
    {Key::kAfterLink, "AfterLink", "", "`1`, `2`, ...", "", "none", ValueRead::kNumbered,
     {FindingCode::kEntryBehindAGap, FindingCode::kEntryNotNumbered,
      FindingCode::kCommandNotFound}},
    {Key::kExports, "Exports", "", "`1`, `2`, ...", "", "none", ValueRead::kNumbered,
     {FindingCode::kEntryBehindAGap, FindingCode::kEntryNotNumbered,
      FindingCode::kExportWrittenWrong, FindingCode::kExportNotFound,
      FindingCode::kExportDefinedTwice, FindingCode::kExportsWithDef,
      FindingCode::kExportsWithoutDll, FindingCode::kExportsObjectUnread}},
};
// clang-format on

constexpr const KeyRow& RowOf(Key key) { return kKeys[static_cast<std::size_t>(key)]; }

constexpr bool InOrder() {
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(InOrder(), "kKeys lists the keys in the order of Key");

constexpr bool Concerns(const KeyRow& row, FindingCode code) {
  for (FindingCode c : row.findings) {
    if (c == code) return true;
  }
  return false;
}

// The section of `key`, and its name where it has one.
inline std::string SectionOf(Key key) { return std::string(RowOf(key).section); }
inline std::string NameOf(Key key) { return std::string(RowOf(key).name); }
inline std::string FallbackOf(Key key) { return std::string(RowOf(key).fallback); }

// The sections Quillmere reads, each once, in the order of kKeys.
std::vector<std::string> SectionNames();
// The named keys of `section` (any case), in the order of kKeys.
std::vector<std::string> KeyNamesOf(std::string_view section);

}  // namespace quillmere
