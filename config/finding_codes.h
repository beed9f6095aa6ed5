// The codes of what `QuillmereTool check` finds in a Quillmere.inf (QM1001
// ...), each with its kind and what it means, as the user guide's table of
// findings lists them (a test holds the guide to this list). A new finding
// takes the next free number and a line here.
#pragma once

#include <string_view>

namespace quillmere {

// Gives each kind of finding a fixed number and pairs it, in a constexpr table, with its severity
// and its explanation. InfoOf leads from a code to its row by comparing codes, and Number gives
// the integer that follows "QM" in a label. The rows of kKeys in keys.h refer to these codes, and
// the guide's table is compared with the rows here, so a change to a number, a severity or a text
// has to be made in the guide too. No enumerator has the value 0, which keys.h relies on as the
// filler of KeyRow::findings.
enum class FindingCode : int {
  kNulBytes = 1001,
  kNotAKey = 1002,
  kKeyBeforeSection = 1003,
  kUnknownSection = 1004,
  // For a repeated section, as for a repeated key (1006), the first one wins; here the whole later
  // block is lost, even keys that the first block lacks.
  kSectionGivenTwice = 1005,
  kKeyGivenTwice = 1006,
  kValueTooLong = 1007,
  // 1008 and 1009 belong to no code, nor do 1018, 1019 and 1029, so a number cannot be turned into
  // a row index: 1010 - 1001 is 9, but this code's row has index 7.
  kUnknownOption = 1010,
  // kKeys attaches this to the flags of [Image] as well as to those of [Options]. It is about text
  // that is no number; a number such as 2 in [Image] is kFlagNotZeroOrOne.
  kFlagNotANumber = 1011,
  kTimeoutNotANumber = 1012,
  // Separate from kTimeoutNotANumber because 0 or -5 does read as a number, so the default of
  // 60000 does not step in and the link is left without any time. That makes this an error and the
  // other a warning.
  kNoTimeAtAll = 1013,
  kLinkerMissing = 1014,
  kLinkerIsQuillmere = 1015,
  kLogFolderMissing = 1016,
  kLogIsALinkFile = 1017,
  kEntryBehindAGap = 1020,
  kEntryNotNumbered = 1021,
  kEntryWithADash = 1022,
  // An error, while kReplaceObjFileMissing is a warning: an inserted or appended file goes into
  // every link, but a replacement is only used by a link whose line names the replaced object.
  kEntryFileMissing = 1023,
  kReplaceObjFolder = 1024,
  kReplaceObjFileMissing = 1025,
  kReplaceOptSlash = 1026,
  // Shared by ReplaceOpt, Remove, Insert and Append, whose rows in kKeys all list it.
  kNearAnOption = 1027,
  kRuleWithoutValue = 1028,
  kMatchesNothing = 1030,
  kRewritesAnOption = 1031,
  // The remainder: it stands for refusals that have no code of their own. A refusal that is given
  // its own code must no longer be reported under this one, or the meaning below stops being true.
  kLinkRefused = 1032,
  kFlagNotZeroOrOne = 1033,
  kManifestMissing = 1034,
  kTimestampNotSeconds = 1035,
  kDynamicBaseWithFixed = 1036,
  // For files the linker reads; kOptionFolderMissing is the counterpart for files it writes, where
  // the file itself may be absent and only its folder must exist.
  kOptionFileMissing = 1037,
  kOptionFolderMissing = 1038,
  kRemovesAnotherValue = 1039,
  // Concerns no single key, so no row of kKeys lists it, and it is reported on the lookalike file
  // because there is no Quillmere.inf to name.
  kMeantToBeQuillmereInf = 1040,
  kLinkerRelative = 1041,
  kVariableInOutFile = 1042,
  kManifestNotXml = 1043,
  // Decided by which file it is or by its first bytes, and an error; kLogNamedAsAProgram goes by
  // the extension alone and is a warning.
  kLogIsAProgram = 1044,
  kLogNamedAsAProgram = 1045,
  kResponseFileUnread = 1046,
  kExportWrittenWrong = 1047,
  kExportNotFound = 1048,
  kExportDefinedTwice = 1049,
  kExportsWithDef = 1051,
  kExportsWithoutDll = 1052,
  kExportsObjectUnread = 1053,
  // Out of numeric order here, and last in kFindingCodes too. The values are explicit, so the
  // position changes nothing, but the highest number in use is 1053, not this one.
  kCommandNotFound = 1050,
};

// One row of kFindingCodes. The rows are written as plain aggregates, so the order of these fields
// is the order of the values in each row.
struct FindingCodeInfo {
  FindingCode code;
  // For the codes that need a command line, true means that the link of that line fails; other
  // links with the same file may go well.
  bool error;                // every link with the file fails; else a warning
  // Compared character for character with the guide's cell, Markdown backticks included. It has to
  // stay a single line, since the test reads the guide's table line by line. The view points at a
  // string literal and so never dangles.
  std::string_view meaning;  // the guide's "What it means"
};

// Rows may stand in any order, as lookups compare codes: 1043 follows 1034 here. The first row is
// special, because InfoOf returns it when nothing matches. A new enumerator without a row still
// compiles. Adjacent literals are joined without a separator, so each piece that breaks between
// words needs its trailing space, and a double backslash in the source is one backslash in the
// text.
inline constexpr FindingCodeInfo kFindingCodes[] = {
    {FindingCode::kNulBytes, false,
     "The file holds NUL bytes. Saved as UTF-16 without a byte-order mark, it reads as empty: none "
     "of its rules apply. Other NUL bytes can make the reader take it for such text."},
    {FindingCode::kNotAKey, false,
     "A line that is neither a section head (`[Name]`) nor a key (`Name=value`), or a section "
     "head without its `]`: the reader passes it over."},
    {FindingCode::kKeyBeforeSection, false, "A key before the first section head: never read."},
    {FindingCode::kUnknownSection, false,
     "A section Quillmere does not read (`[ReplaceOp]`), with the nearest known name."},
    {FindingCode::kSectionGivenTwice, false,
     "A section given a second time: only the first is read, none of this one's keys."},
    {FindingCode::kKeyGivenTwice, false,
     "A key given a second time in a section: the reader takes the first (its line is named)."},
    {FindingCode::kValueTooLong, false,
     "A value longer than 1023 characters: only the first 1023 are read."},
    {FindingCode::kUnknownOption, false,
     "A key of `[Options]` that Quillmere does not read (`LinkerTimout`), with the nearest known "
     "name."},
    {FindingCode::kFlagNotANumber, false,
     "`Redirect`, `Verbose` or `ShowCmd` is not a number (`Redirect=no`): the default applies."},
    {FindingCode::kTimeoutNotANumber, false,
     "`LinkerTimeout` is not a whole number up to 2147483647 (`2min`): 60000 applies."},
    {FindingCode::kNoTimeAtAll, true,
     "`LinkerTimeout` is 0 or below: every link fails with a time-out."},
    {FindingCode::kLinkerMissing, true,
     "`Linker=` (with `%NAME%` expanded), or with a command line the default `LINK0.EXE`, names a "
     "file that does not exist: every link fails."},
    {FindingCode::kLinkerIsQuillmere, true, "`Linker=` names Quillmere itself: every link fails."},
    {FindingCode::kLogFolderMissing, true,
     "The log (`OutFile`, with `Redirect` on) lies in a folder that does not exist: every link "
     "fails."},
    {FindingCode::kLogIsALinkFile, false,
     "The log is a file the link reads or writes (by its name, an object, a library, a resource "
     "or a debug file; with a command line, its input files and the files of `/OUT:`, `/PDB:`, "
     "`/MAP:`, `/IMPLIB:`, `/DEF:`): the linker's output would be appended to it."},
    {FindingCode::kEntryBehindAGap, false,
     "A numbered entry behind a gap (`3` where `2` is missing or empty): never read."},
    {FindingCode::kEntryNotNumbered, false,
     "A numbered entry `0`, with leading zeros (`01`), a sign or no number: never read."},
    {FindingCode::kEntryWithADash, false,
     "A `Remove`, `Insert` or `Append` entry that starts with `-`: taken as a file, since only `/` "
     "starts an option."},
    {FindingCode::kEntryFileMissing, true,
     "An `Insert` or `Append` entry names a file that does not exist (a name without `\\` lies "
     "beside Quillmere.inf): the linker fails."},
    {FindingCode::kReplaceObjFolder, false,
     "A `ReplaceObj` key holds a folder: only file names are compared, so it never matches."},
    {FindingCode::kReplaceObjFileMissing, false,
     "A `ReplaceObj` value names a file that does not exist: the link that uses it fails."},
    {FindingCode::kReplaceOptSlash, false,
     "A `ReplaceOpt` key starts with `/`: the keys are option names without it, so it never "
     "matches."},
    {FindingCode::kNearAnOption, false,
     "A `ReplaceOpt` key, or the option of an entry, is not an option of the environment's linker "
     "but near one (`SUBSYTEM`)."},
    {FindingCode::kRuleWithoutValue, false,
     "A `ReplaceObj` or `ReplaceOpt` key without a value: the rule does nothing."},
    {FindingCode::kMatchesNothing, false,
     "With a command line: a `ReplaceObj`, `ReplaceOpt` or `Remove` rule that matches nothing in "
     "it. For `ReplaceOpt` it adds that `ReplaceOpt` only changes an option the line has, and "
     "`[Append]` adds one it lacks."},
    {FindingCode::kRewritesAnOption, false,
     "With a command line: a `ReplaceObj` rule also rewrites an option whose value ends in its "
     "file name (`/OUT:...\\Project1.exe`), which is then no option any more."},
    {FindingCode::kLinkRefused, true,
     "With a command line: the link is refused for a reason of \"Links that are refused\" that no "
     "other finding names (such as a line over the system's limit)."},
    {FindingCode::kFlagNotZeroOrOne, false,
     "A flag of `[Image]` is a number other than 0 or 1 (`NxCompat=2`): it counts as on."},
    {FindingCode::kManifestMissing, true,
     "`Manifest=` names a file that does not exist (a name without `\\` lies beside "
     "Quillmere.inf): every link is refused."},
    {FindingCode::kManifestNotXml, true,
     "The file `Manifest=` names is no manifest that Windows reads: not a well-formed XML "
     "document whose root element is `assembly`, or larger than 1 MiB: every link is refused "
     "(a program that carries it would not start)."},
    {FindingCode::kTimestampNotSeconds, true,
     "`Timestamp=` (with `%NAME%` expanded) is not a number of seconds from 0 to 4294967295, or "
     "names a variable that is not set: every link is refused."},
    {FindingCode::kDynamicBaseWithFixed, true,
     "With a command line: `DynamicBase=1` where the last `/FIXED` of the line the linker reads "
     "(response files included, `-FIXED` too) is not `/FIXED:NO`: it strips the relocations that "
     "`DynamicBase` needs, and the link fails."},
    {FindingCode::kOptionFileMissing, true,
     "The file of a `/DEF:` option does not exist, so the linker stops on it: an `Insert` or "
     "`Append` entry (`1=/DEF:C:\\Calc\\Project1.def`), a `ReplaceOpt` value (`DEF=...`, for a "
     "line with `/DEF`), or with a command line any `/DEF:` of the line the linker gets (on line 0 "
     "when the line held it already; relative to the current folder)."},
    {FindingCode::kOptionFolderMissing, true,
     "The folder of a file the linker writes (`/OUT:`, `/IMPLIB:`, `/PDB:`, `/MAP:`; `/PDB:NONE` "
     "writes none) does not exist, so the linker cannot create it; found where QM1037 is."},
    {FindingCode::kRemovesAnotherValue, false,
     "With a command line: a `Remove` entry with a value (`1=/OPT:ICF`) takes out an option of "
     "that name with another value (`/OPT:REF`): `Remove` compares only the name. The finding "
     "says what it takes out."},
    {FindingCode::kMeantToBeQuillmereInf, false,
     "Where a link looks for Quillmere.inf and finds none: a file there that was meant to be it "
     "(`Quillmere.inf.txt`, `Quillmere.ini`, `Quillmere.cfg`, a name one or two letters off such "
     "as `Quilmere.inf`), or a hidden or system `Quillmere.inf`, which a link does not see. Named "
     "on the file itself."},
    {FindingCode::kLinkerRelative, false,
     "`Linker=` (after `%NAME%` is expanded) is no full path: each link takes it from the folder "
     "it runs in, not from beside `LINK.EXE`."},
    {FindingCode::kVariableInOutFile, false,
     "`OutFile` holds `%NAME%`, which no link expands (only `Linker=` is expanded): the log is a "
     "file of that name, letter for letter."},
    {FindingCode::kLogIsAProgram, true,
     "The log (`OutFile`, with `Redirect` on) is a program: `LINK.EXE` or `LINK0.EXE`, the linker "
     "in use, Quillmere itself, or a file that begins as a program does (`MZ`): every link is "
     "refused, and the file is left as it was."},
    {FindingCode::kLogNamedAsAProgram, false,
     "The log's name is that of a script or a program (`.bat`, `.cmd`, `.ps1`, `.vbs`, `.exe`, "
     "`.dll`, `.com`): the linker's output would become a file that someone may run."},
    {FindingCode::kResponseFileUnread, true,
     "With a command line that names a response file (`@Project1.rsp`) that cannot be read, "
     "where `[Image]` or `[AfterLink]` is set: they need the options of the line, so every link "
     "that goes well fails after the linker. The finding names the file and the system's reason."},
    {FindingCode::kExportWrittenWrong, true,
     "An `[Exports]` entry that is not written as `Name`, `Name @Ordinal` or `ExportedAs=Name` "
     "(an ordinal that is no number from 1 to 65535, a blank inside a name), or that exports a "
     "name or an ordinal that an entry before it exports: every link is refused."},
    {FindingCode::kExportNotFound, true,
     "With a command line: an `[Exports]` name that no object file of the line defines as a "
     "function, by the caller's name or the object's own: the link is refused. The finding names "
     "the nearest names found."},
    {FindingCode::kExportDefinedTwice, true,
     "With a command line: an `[Exports]` name that two functions of the line's object files "
     "answer to (`_Total` and `_Total@4`, or one in two files): the link is refused. Write the "
     "object's own name of the one meant."},
    {FindingCode::kExportsWithDef, true,
     "With a command line: `[Exports]` for a line that has a `/DEF:` option already: the link is "
     "refused, since Quillmere writes the .def file itself. Keep one of them."},
    {FindingCode::kExportsWithoutDll, false,
     "With a command line: `[Exports]` for a line without `/DLL`: a program is linked, and "
     "exporting functions from a program is rarely meant."},
    {FindingCode::kExportsObjectUnread, true,
     "With a command line and `[Exports]`: an object file of the line that cannot be read, or "
     "whose tables are broken, so that Quillmere cannot tell which functions it defines: the link "
     "is refused."},
    {FindingCode::kCommandNotFound, true,
     "An `[AfterLink]` command whose program is found nowhere (not at its path, or for a name "
     "not beside `LINK.EXE`, in the system's folders or on the `PATH`): every link that goes "
     "well fails after the linker."},
};

// The entry of `code` in kFindingCodes.
constexpr const FindingCodeInfo& InfoOf(FindingCode code) {
  // A linear scan that also works in constant expressions. The reference returned points into the
  // static table, so callers may keep it.
  for (const FindingCodeInfo& info : kFindingCodes) {
    // The first match wins, so a second row for the same code would never be reached; the test of
    // the guide fails on such a duplicate.
    if (info.code == code) return info;
  }
  // Also what FindingCode{} gets, the filler in KeyRow::findings: it would come back as the row of
  // kNulBytes, a plausible but wrong answer. Code that walks those findings has to leave the
  // filler out before it calls this.
  return kFindingCodes[0];  // every code has its entry (a test holds it)
}

// FindingCode is a scoped enum and does not convert to int by itself. The "QM" is not part of the
// value: the caller puts it in front, so kNulBytes gives 1001 and is shown as QM1001.
constexpr int Number(FindingCode code) { return static_cast<int>(code); }

}  // namespace quillmere
