#include "tool/check/inf_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "config/config_file.h"
#include "config/finding_codes.h"
#include "config/keys.h"
#include "config/settings.h"
#include "image/manifest.h"
#include "paths/paths.h"
#include "platform/nearest.h"
#include "platform/product.h"
#include "platform/profile_text.h"
#include "platform/text.h"
#include "startup/after_link.h"
#include "startup/refusal.h"
#include "tokenizer/linker_line.h"
#include "tokenizer/token_list.h"
#include "tool/preview/preview.h"

namespace quillmere {
namespace {

// ---------------------------------------------------------------------------
// The text, as the reader's model (ProfileText) reads it

// Blanks around go, and NUL bytes too (they have a finding of their own).
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return IsBlank(c) || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// One pair of matching enclosing quotes goes, as the profile reader removes
// it from a value.
std::string ReaderUnquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

using ModelKey = ProfileText::Key;
using ModelSection = ProfileText::Section;

// What the reader gives for the key: its value as copied into the buffer.
std::string ValueOf(const ModelKey& key) {
  return key.value ? TrimAtNul(ProfileText::Copied(*key.value)) : std::string();
}

// A line that starts with ";" or "#" is a key to the reader, but one whose
// name nothing asks for: a comment, of which check says nothing.
bool IsComment(const ModelKey& key) {
  return !key.name.empty() && (key.name[0] == ';' || key.name[0] == '#');
}

// A line that is neither a section head nor a key with a name and a value.
bool IsMalformed(const ModelKey& key) {
  return !key.value || key.name.empty() || key.name[0] == '[';
}

int LineOf(std::string_view text, size_t at) {
  int line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      ++line;
  }
  return line;
}

Finding Found(int line, FindingCode code, std::string text) {
  return {line, InfoOf(code).error, code, std::move(text)};
}

// NUL bytes: text saved as UTF-16 without a byte-order mark, which the reader
// reads as nothing at all; other NUL bytes may make it take the file for such
// text too. True when nothing of the file is read.
bool CheckNulBytes(std::string_view text, std::vector<Finding>& findings) {
  const size_t first = text.find('\0');
  if (first == std::string_view::npos) return false;
  size_t oddNuls = 0;
  for (size_t i = 1; i < text.size(); i += 2) oddNuls += text[i] == '\0';
  if (oddNuls * 2 > text.size() / 2) {
    findings.push_back(
        Found(1, FindingCode::kNulBytes,
              "the file is saved as UTF-16 without a byte-order mark, and the system's "
              "profile reader reads such a file as empty: none of its settings and "
              "rules apply. Save it as ANSI text (or as Unicode with a byte-order mark)."));
    return true;
  }
  findings.push_back(Found(LineOf(text, first), FindingCode::kNulBytes,
                           "the file holds NUL bytes: the system's profile reader may take it for "
                           "UTF-16 text and then reads none of it. Remove them."));
  return false;
}

// The findings about a line of the text that is no key the reader can take.
void CheckLineOfKey(const ProfileText& text, const ModelSection& section, const ModelKey& key,
                    std::vector<Finding>& findings) {
  if (IsMalformed(key)) {
    if (Trimmed(key.name).empty() && !key.value) return;  // NUL bytes alone: QM1001
    findings.push_back(Found(
        key.line, FindingCode::kNotAKey,
        key.name[0] == '['
            ? "a section head without its closing ]: the reader passes this line over, and the "
              "keys below stay in the section above."
            : "this line is neither a section head ([Name]) nor a key (Name=value): the reader "
              "passes it over."));
  } else if (section.line == 0) {
    findings.push_back(Found(key.line, FindingCode::kKeyBeforeSection,
                             "key " + key.name +
                                 " stands before the first section head: it is never read. "
                                 "Put it under its section."));
  } else if (const ModelKey* first = text.FindKey(section.name, key.name); first != &key) {
    if (text.FindSection(section.name) != &section) return;  // QM1005 on the section
    findings.push_back(Found(key.line, FindingCode::kKeyGivenTwice,
                             "key " + key.name + " is given a second time in [" + section.name +
                                 "]: the reader takes the first, on line " +
                                 std::to_string(first->line) + ", and never reads this one."));
  } else if (const size_t length = ReaderUnquoted(TrimAtNul(*key.value)).size();
             ValueOf(key).size() < length) {
    findings.push_back(Found(key.line, FindingCode::kValueTooLong,
                             "the value of " + key.name + " is " + std::to_string(length) +
                                 " characters long: only the first " +
                                 std::to_string(ValueOf(key).size()) + " are read."));
  }
}

// The findings about the text itself: lines that are neither a section head
// nor a key, keys outside a section, repeated sections and keys, values
// longer than the reader returns.
void CheckText(const ProfileText& text, std::vector<Finding>& findings) {
  for (const ModelSection& section : text.Sections()) {
    const ModelSection* first = section.line == 0 ? &section : text.FindSection(section.name);
    if (first != &section) {
      findings.push_back(Found(section.line, FindingCode::kSectionGivenTwice,
                               "section [" + section.name + "] is given a second time: the " +
                                   "reader reads only the first, on line " +
                                   std::to_string(first->line) +
                                   ", so no key of this one is ever read. Move its keys there."));
    }
    for (const ModelKey& key : section.keys) {
      if (!IsComment(key)) CheckLineOfKey(text, section, key, findings);
    }
  }
}

// A key the reader reads, as the checks of what it means see it.
struct InfKey {
  std::string name;
  std::string value;  // as the reader gives it
  int line = 0;
};

// A section the reader reads, with the keys it reads of it.
struct InfSection {
  std::string name;
  int line = 0;
  std::vector<InfKey> keys;
};

InfKey ViewOf(const ModelKey& key) { return {key.name, ValueOf(key), key.line}; }

// The sections of `text` the reader reads (the first of each name), with the
// keys that it takes and that are meant as keys.
std::vector<InfSection> SectionsRead(const ProfileText& text) {
  std::vector<InfSection> read;
  for (const ModelSection& section : text.Sections()) {
    if (section.line == 0 || text.FindSection(section.name) != &section) continue;
    read.push_back({section.name, section.line, {}});
    for (const ModelKey& key : section.keys) {
      if (!IsComment(key) && !IsMalformed(key) && text.FindKey(section.name, key.name) == &key)
        read.back().keys.push_back(ViewOf(key));
    }
  }
  return read;
}

// ---------------------------------------------------------------------------
// What the keys mean

// The options of the environment's linker, for telling a misspelt one.
constexpr std::array<const char*, 52> kLinkerOptions = {
    "ALIGN",      "BASE",         "COMMENT",   "DEBUG",    "DEBUGTYPE",   "DEF",
    "DEFAULTLIB", "DELAY",        "DELAYLOAD", "DLL",      "DRIVER",      "DYNAMICBASE",
    "ENTRY",      "EXETYPE",      "EXPORT",    "FIXED",    "FORCE",       "GPSIZE",
    "HEAP",       "IGNORE",       "IMPLIB",    "INCLUDE",  "INCREMENTAL", "LARGEADDRESSAWARE",
    "LIBPATH",    "LINK50COMPAT", "MACHINE",   "MANIFEST", "MAP",         "MAPINFO",
    "MERGE",      "NODEFAULTLIB", "NOENTRY",   "NOLOGO",   "NXCOMPAT",    "OPT",
    "ORDER",      "OUT",          "PDB",       "PDBTYPE",  "PROFILE",     "RELEASE",
    "SAFESEH",    "SECTION",      "STACK",     "STUB",     "SUBSYSTEM",   "SWAPRUN",
    "TSAWARE",    "VERBOSE",      "VERSION",   "WARN"};

// `upper`, a name in upper case, is the ASCII name `known` in any case.
bool SameName(std::string_view upper, std::string_view known) {
  return upper.size() == known.size() &&
         std::equal(upper.begin(), upper.end(), known.begin(),
                    [](char u, char k) { return u == CodePage::UpperAscii(k); });
}

template <typename Names>
bool IsKnown(const CodePage& cp, const std::string& name, const Names& known) {
  const std::string upper = cp.Upper(name);
  return std::any_of(known.begin(), known.end(),
                     [&](std::string_view k) { return SameName(upper, k); });
}

// "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// The first entry of the table of keys in `section`; null when there is none.
const KeyRow* SectionRow(const CodePage& cp, const std::string& section) {
  const std::string upper = cp.Upper(section);
  for (const KeyRow& row : kKeys) {
    if (SameName(upper, row.section)) return &row;
  }
  return nullptr;
}

// The entry for the key `name` of `section`, or for the rules of `section`
// when it is one of rules; null when there is none.
const KeyRow* RowFor(const CodePage& cp, const std::string& section, const std::string& name) {
  const std::string upperSection = cp.Upper(section), upperName = cp.Upper(name);
  for (const KeyRow& row : kKeys) {
    if (SameName(upperSection, row.section) && (row.name.empty() || SameName(upperName, row.name)))
      return &row;
  }
  return nullptr;
}

std::string DidYouMean(const std::string& nearest) {
  return nearest.empty() ? "" : " Did you mean " + nearest + "?";
}

// Optional blanks, an optional sign, decimal digits, optional blanks: a
// number to the reader of flags, of any size.
bool IsNumberText(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAbsolute(std::string_view path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         path.substr(0, 2) == "\\\\";
}

class Checker {
 public:
  Checker(Platform& os, const std::string& infPath, const LinkPlan* plan)
      : os_(os), cp_(os.locale.AnsiCodePage()), infPath_(infPath), plan_(plan) {}

  std::vector<Finding> Run(std::string_view bytes) {
    // Saved as UTF-16 without a byte-order mark, the file reads as empty.
    // Saved as UTF-16 without a byte-order mark, the file reads as empty.
    const bool empty = !ProfileText::HasUtf16Mark(bytes) && CheckNulBytes(bytes, findings_);
    if (empty) bytes = {};
    file_.emplace(os_, infPath_);
    file_->TakeSnapshotOf(std::string(bytes));
    text_ = file_->Model();
    settings_ = plan_ ? plan_->settings : ReadSettings(os_, *file_, "");
    image_ = plan_ ? plan_->image : ReadImageSettings(os_, *file_);
    CheckText(*text_, findings_);
    for (const InfSection& section : SectionsRead(*text_)) CheckSection(section);
    CheckOptionsAsAWhole();
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings_;
  }

 private:
  void Add(int line, FindingCode code, std::string text) {
    findings_.push_back(Found(line, code, std::move(text)));
  }

  // The key the reader takes for `name` in `section`; nullopt when none.
  std::optional<InfKey> Read(const std::string& section, const std::string& name) const {
    const ModelKey* key = text_ ? text_->FindKey(section, name) : nullptr;
    return key ? std::optional<InfKey>(ViewOf(*key)) : std::nullopt;
  }
  std::optional<InfKey> Read(Key key) const { return Read(SectionOf(key), NameOf(key)); }

  // The absolute form of `path`: as written when absolute; else against the
  // current folder of the link (for the file alone, its own folder), as the
  // link takes it; nullopt when it cannot be made.
  std::optional<std::string> Resolved(const std::string& path) {
    if (IsAbsolute(path)) return path;
    Result<std::string> full = os_.places.FullPathName(path);
    if (!full.ok) return std::nullopt;
    return std::move(full.value);
  }

  // The value of `key` as a link reads it; empty when missing or empty.
  std::string LinkRead(Key key) const { return file_->ReadString(SectionOf(key), NameOf(key), ""); }
  int LineOf(Key key) const { return file_->LineOf(SectionOf(key), NameOf(key)).value_or(0); }

  void CheckSection(const InfSection& section) {
    const std::string name = section.name;
    if (!IsKnown(cp_, name, sections_)) {
      Add(section.line, FindingCode::kUnknownSection,
          "[" + name + "] is not a section Quillmere reads, so its keys do nothing." +
              DidYouMean(Nearest(cp_, name, sections_)) + " The sections are " + listedSections_ +
              ".");
      return;
    }
    for (const InfKey& key : section.keys) {
      const KeyRow* row = RowFor(cp_, name, key.name);
      if (!row) {
        CheckUnknownKey(section, key);
        continue;
      }
      if (row->read == ValueRead::kFlag) CheckFlag(key, *row);
      if (Concerns(*row, FindingCode::kFlagNotZeroOrOne)) CheckZeroOrOne(key);
      if (row->read == ValueRead::kWholeNumber) CheckTimeout(key);
      if (row->read == ValueRead::kByFileName) CheckReplaceObj(key);
      if (row->read == ValueRead::kByOptionName) CheckReplaceOpt(key);
    }
    if (SectionRow(cp_, name)->read == ValueRead::kNumbered) CheckNumbered(section);
  }

  void CheckUnknownKey(const InfSection& section, const InfKey& key) {
    const std::vector<std::string> keys = KeyNamesOf(section.name);
    Add(key.line, FindingCode::kUnknownOption,
        key.name + " is not a key of [" + std::string(SectionRow(cp_, section.name)->section) +
            "], so it does nothing." + DidYouMean(Nearest(cp_, key.name, keys)) + " The keys are " +
            Listed(keys) + ".");
  }

  void CheckFlag(const InfKey& key, const KeyRow& row) {
    if (key.value.empty() || IsNumberText(key.value)) return;
    Add(key.line, FindingCode::kFlagNotANumber,
        key.name + "=" + key.value + " is not a number, so the default applies (" +
            (row.fallback == "0" ? "off" : "on") + "). Write 1 for on, 0 for off.");
  }

  // A flag of [Image] reads any number but 0 as on; 0 and 1 say what is meant.
  void CheckZeroOrOne(const InfKey& key) {
    const std::string_view value = Trimmed(key.value);
    if (value.empty() || value == "0" || value == "1" || !IsNumberText(value)) return;
    Add(key.line, FindingCode::kFlagNotZeroOrOne,
        key.name + "=" + key.value + " is neither 0 nor 1: it counts as 1. Write 1 for on, 0 " +
            "for off.");
  }

  void CheckTimeout(const InfKey& key) {
    int32_t timeout = 0;
    const std::string fallback = FallbackOf(Key::kLinkerTimeout);
    if (key.value.empty()) return;
    if (!ParseWholeNumber(key.value, timeout)) {
      Add(key.line, FindingCode::kTimeoutNotANumber,
          NameOf(Key::kLinkerTimeout) + "=" + key.value +
              " is not a whole number of milliseconds (up to " + "2147483647), so the default of " +
              fallback + " applies.");
    } else if (timeout <= 0) {
      Add(key.line, FindingCode::kNoTimeAtAll,
          NameOf(Key::kLinkerTimeout) + "=" + key.value +
              " gives the linker no time at all: every link " +
              "fails with a time-out. Give it milliseconds, such as " + fallback + ".");
    }
  }

  // Exports: how each entry is written; with a line, whether the line's
  // objects define each, once, and whether the line links a DLL.
  void CheckExports() {
    if (!plan_) {
      for (const ExportEntry& entry : ReadExports(*file_)) {
        if (!entry.problem.empty())
          Add(entry.line, FindingCode::kExportWrittenWrong,
              "The entry " + entry.number + "=" + entry.text + " of [Exports] is not written as " +
                  "Name, Name @Ordinal or ExportedAs=Name: " + entry.problem + ".");
      }
      return;
    }
    const ExportsPlan& exports = plan_->exports;
    for (const ExportsProblem& p : exports.problems) Add(p.line, p.code, p.text);
    if (exports.Any() && !exports.dll) {
      Add(exports.entries.front().line, FindingCode::kExportsWithoutDll,
          "[Exports] names functions to export, but the line has no /DLL: it links a program, "
          "which is rarely meant to export functions. Add /DLL ([Append] 1=/DLL), or take "
          "[Exports] out.");
    }
  }

  void CheckOptionsAsAWhole() {
    CheckExports();
    CheckLinker();
    CheckLinkerIsAbsolute();
    CheckOutFile();
    if (plan_) CheckFilesOfTheLine();
    if (plan_) CheckResponseFiles();
    CheckManifest();
    CheckTimestamp();
    CheckFixed();
  }

  // A relative Linker= is taken from the folder each link runs in.
  void CheckLinkerIsAbsolute() {
    const std::string value = LinkRead(Key::kLinker);
    if (value.empty()) return;
    const std::string linker = TrimAtNul(os_.processes.ExpandEnvironment(value));
    if (IsAbsolute(linker)) return;
    Add(LineOf(Key::kLinker), FindingCode::kLinkerRelative,
        NameOf(Key::kLinker) + "=" + value + " is no full path: each link looks for " + linker +
            " from the folder it runs in (where the environment links), not beside LINK.EXE, so "
            "it is found in one folder and missing in another. Write the full path, such as "
            "C:\\Program Files\\Microsoft Visual Studio\\VB98\\LINK0.EXE.");
  }

  // The line the linker gets, as it reads it.
  const LinkerLine& Line() {
    if (!line_) line_.emplace(os_.files, os_.places, os_.locale, plan_->commandLine);
    return *line_;
  }

  // A token a rule of the file puts on the line, as the linker reads it;
  // none when it reads no option of it.
  std::optional<LinkerOption> AsTheLinkerReads(const std::string& token) const {
    const std::vector<ArgumentSpan> args = SplitArguments(cp_, QuoteToken(cp_, token));
    return args.size() == 1 ? LinkerOptionOf(cp_, args[0].text) : std::nullopt;
  }

  // The file of a rule's option, when the option names one.
  void CheckRuleOptionFile(const std::string& token, int line, const std::string& who) {
    const std::optional<LinkerOption> option = AsTheLinkerReads(token);
    if (option && option->value) CheckOptionFile(option->name, *option->value, line, who);
  }

  // The files the linker reads or writes for an option: the /DEF: file must
  // be there, and the folder of each file it writes. `value` is as the linker
  // reads it; `who` names the option as the finding tells it.
  void CheckOptionFile(const std::string& option, const std::string& value, int line,
                       const std::string& who) {
    const FileUse use = FileUseOf(cp_, option);
    if (use == FileUse::kNone) return;
    const bool reads = use == FileUse::kRead;
    if (value.empty()) return;
    const std::optional<std::string> path = Resolved(value);
    if (!path) return;
    if (reads && (!os_.files.Exists(*path) || os_.files.IsDirectory(*path))) {
      Add(line, FindingCode::kOptionFileMissing,
          who + " names " + *path + ", which does not exist: the linker stops on it, and the " +
              "link fails. Put the file there, or correct the name.");
      return;
    }
    const std::string folder = DirectoryPart(os_, *path);
    if (!reads && !os_.files.IsDirectory(folder)) {
      Add(line, FindingCode::kOptionFolderMissing,
          who + " has the linker write " + *path + ", in the folder " + folder + ", which does " +
              "not exist: the linker cannot create the file, and the link fails. Create the " +
              "folder, or name one that exists.");
    }
  }

  // With a command line: the options of the line the linker gets, each at
  // the line of Quillmere.inf that put it there.
  void CheckFilesOfTheLine() {
    for (const std::string& argument : Line().Arguments()) {
      const std::optional<LinkerOption> option = LinkerOptionOf(cp_, argument);
      if (!option || !option->value) continue;
      // The .def file of [Exports] is written before the linker runs.
      if (option->name == "DEF" && *option->value == plan_->exports.defFile) continue;
      const auto [line, who] = WhoPut(argument);
      CheckOptionFile(option->name, *option->value, line, who);
    }
  }

  // The rule of Quillmere.inf that put `argument` into the line, as a
  // finding names it; line 0 when the line held it already.
  std::pair<int, std::string> WhoPut(const std::string& argument) {
    for (const Change& c : plan_->changes) {
      if (c.pass == Pass::kRemove || c.pass == Pass::kReplaceObj || !c.after) continue;
      const std::vector<ArgumentSpan> read = SplitArguments(cp_, QuoteToken(cp_, *c.after));
      if (read.size() != 1 || read[0].text != argument) continue;
      const std::string section(SectionName(c.pass));
      if (const std::optional<InfKey> key = Read(section, c.entry))
        return {key->line, section + " " + key->name + "=" + key->value};
    }
    return {0, "The line's option " + argument};
  }

  // The steps after the link read the line's options: a response file they
  // cannot read fails every link that goes well.
  void CheckResponseFiles() {
    if (!Line().Unread() || (!image_.Any() && settings_.afterLink.empty())) return;
    Add(0, FindingCode::kResponseFileUnread,
        UnreadText(os_, *Line().Unread()) + " Every link of this line fails after the linker: " +
            "[Image] and [AfterLink] cannot tell which options it read. Make the file readable.");
  }

  void CheckManifest() {
    if (image_.manifest.empty()) return;
    const std::optional<std::string> path = Resolved(image_.manifest);
    if (!path) return;
    const std::string named = NameOf(Key::kManifest) + "=" + LinkRead(Key::kManifest) + " names ";
    if (os_.files.IsDirectory(*path)) {
      Add(LineOf(Key::kManifest), FindingCode::kManifestMissing,
          named + "the folder " + *path + ", not a file: every link is refused. Name the " +
              "manifest file itself.");
    } else if (!os_.files.Exists(*path)) {
      Add(LineOf(Key::kManifest), FindingCode::kManifestMissing,
          named + *path + ", which does not exist: every link is refused. Put the manifest " +
              "there, or name it with its folder.");
    } else if (const FileContent file = os_.files.ReadWholeFile(*path); file.result.ok) {
      if (const std::optional<std::string> problem = ManifestProblem(file.bytes)) {
        Add(LineOf(Key::kManifest), FindingCode::kManifestNotXml,
            named + *path + ", which is no manifest that Windows reads: " + *problem +
                ". Every link is refused (a program that carries it would not start). Mend " +
                "the file, or take " + NameOf(Key::kManifest) + "= out of [Image].");
      }
    }
  }

  void CheckTimestamp() {
    const std::string fault = TimestampFault(image_.timestamp);
    if (image_.timestamp.empty() || fault.empty()) return;
    const std::string value = LinkRead(Key::kTimestamp);
    Add(LineOf(Key::kTimestamp), FindingCode::kTimestampNotSeconds,
        NameOf(Key::kTimestamp) + "=" + value +
            (value != image_.timestamp ? " (" + image_.timestamp + ")" : "") + " " + fault +
            ": every link is refused. Write a number of seconds since 1970 (0 to 4294967295), " +
            "or set the variable it names.");
  }

  // The line keeps a /FIXED, which strips the relocations DynamicBase needs.
  void CheckFixed() {
    if (!plan_ || !image_.edit.Has(Key::kDynamicBase)) return;
    const FixedOption fixed = Line().Fixed();
    if (fixed.relocations != Relocations::kStripped) return;
    const std::string& option = fixed.argument;
    Add(LineOf(Key::kDynamicBase), FindingCode::kDynamicBaseWithFixed,
        NameOf(Key::kDynamicBase) + "=" + LinkRead(Key::kDynamicBase) + " with " + option +
            " on this line: " + option + " strips the relocations that " +
            NameOf(Key::kDynamicBase) + " needs, and the link fails. Remove " + option +
            " (Quillmere then adds /FIXED:NO).");
  }

  void CheckLinker() {
    const std::string value = LinkRead(Key::kLinker);
    // Without a line there is no default linker to name.
    if (settings_.linker.empty()) return;
    const int line = value.empty() ? 0 : LineOf(Key::kLinker);
    const std::string named =
        !value.empty() ? NameOf(Key::kLinker) + "=" + value : "the default linker";
    const std::optional<std::string> path = Resolved(settings_.linker);
    if (!path) return;
    if (!os_.files.Exists(*path) || os_.files.IsDirectory(*path)) {
      Add(line, FindingCode::kLinkerMissing,
          named + " names " + *path + ", which does not exist: every link fails. " +
              (!value.empty()
                   ? "Name the real linker there."
                   : "Put the real linker there as LINK0.EXE, or name it with Linker=."));
    } else if (IsQuillmere(os_.files.FileVersion(*path))) {
      Add(line, FindingCode::kLinkerIsQuillmere,
          named + " names " + *path + ", which is Quillmere itself, not the real linker: " +
              "every link fails. Name the real linker (LINK0.EXE beside LINK.EXE).");
    }
  }

  // The log, where the link writes it: only with Redirect on.
  void CheckOutFile() {
    if (!settings_.redirect) return;
    const std::string value = LinkRead(Key::kOutFile);
    if (value.empty()) return;
    const int line = LineOf(Key::kOutFile);
    const std::string named = NameOf(Key::kOutFile) + "=" + value;
    CheckOutFileVariables(value, line);
    const std::optional<std::string> path = Resolved(settings_.outFile);
    if (!path) return;
    const std::string folder = DirectoryPart(os_, *path);
    if (!os_.files.IsDirectory(folder)) {
      Add(line, FindingCode::kLogFolderMissing,
          named + " is " + *path + ", whose folder does not exist: the log " +
              "cannot be opened, and every link fails. Create the folder or name another.");
      return;
    }
    const std::string ownLog = " Name a log of its own, such as " + FallbackOf(Key::kOutFile) + ".";
    if (const std::string why = LogIntoProgram(os_, *path, LinkerPath()); !why.empty()) {
      Add(line, FindingCode::kLogIsAProgram,
          named + ": the log " + why + ", and the linker's output appended to it would break " +
              "that program, so every link is refused." + ownLog);
    } else if (const std::string clash = ClashingFile(*path); !clash.empty()) {
      Add(line, FindingCode::kLogIsALinkFile,
          named + " is " + clash + ": the linker's output would be appended to it." + ownLog);
    } else if (const std::string ext = ProgramExtension(*path); !ext.empty()) {
      Add(line, FindingCode::kLogNamedAsAProgram,
          named + " is named as a " + ext + " file is: the linker's output would become a " +
              "file that someone may run." + ownLog);
    }
  }

  // The linker a link of the file runs, made absolute; empty without a
  // line and without Linker=.
  std::string LinkerPath() {
    if (settings_.linker.empty()) return {};
    return Resolved(settings_.linker).value_or(settings_.linker);
  }

  // The extension of a script's or a program's name that `path` ends in, in
  // upper case; empty for any other.
  std::string ProgramExtension(const std::string& path) const {
    static constexpr std::array<const char*, 7> kRunnable = {".BAT", ".CMD", ".PS1", ".VBS",
                                                             ".EXE", ".DLL", ".COM"};
    const std::string upper = cp_.Upper(path);
    for (const std::string e : kRunnable) {
      if (upper.size() > e.size() && upper.compare(upper.size() - e.size(), e.size(), e) == 0)
        return e;
    }
    return {};
  }

  // A link expands %NAME% only in Linker=: in OutFile it is part of the name.
  void CheckOutFileVariables(const std::string& value, int line) {
    const size_t open = value.find('%');
    const size_t close = open == std::string::npos ? open : value.find('%', open + 2);
    if (close == std::string::npos) return;
    Add(line, FindingCode::kVariableInOutFile,
        NameOf(Key::kOutFile) + "=" + value + " holds " + value.substr(open, close - open + 1) +
            ", which no link expands (only " + NameOf(Key::kLinker) + "= is expanded): the log " +
            "is a file named so, letter for letter. Write the full path of the log.");
  }

  // What the log clashes with: a file the link reads or writes.
  std::string ClashingFile(const std::string& log) {
    if (!plan_) {
      static constexpr std::array<const char*, 7> kLinkFiles = {".OBJ", ".LIB", ".RES", ".DEF",
                                                                ".PDB", ".EXP", ".MAP"};
      const std::string upper = cp_.Upper(log);
      for (const char* ext : kLinkFiles) {
        const std::string e = ext;
        if (upper.size() > e.size() && upper.compare(upper.size() - e.size(), e.size(), e) == 0)
          return "a file of the kind the linker reads or writes (" + e + ")";
      }
      return {};
    }
    for (const std::string& argument : Line().Arguments()) {
      const std::optional<LinkerOption> option = LinkerOptionOf(cp_, argument);
      if (option && (FileUseOf(cp_, option->name) == FileUse::kNone || !option->value)) continue;
      const std::string file = option ? *option->value : argument;
      const Result<std::string> full = os_.places.FullPathName(file);
      if (full.ok && cp_.Upper(full.value) == cp_.Upper(log))
        return option ? "the /" + option->name + ": file " + file : "the input file " + file;
    }
    return {};
  }

  void CheckReplaceObj(const InfKey& key) {
    if (cp_.Contains(key.name, '\\') || cp_.Contains(key.name, '/')) {
      Add(key.line, FindingCode::kReplaceObjFolder,
          "ReplaceObj key " + key.name + " holds a folder: only file names are compared, so it " +
              "never matches. Write the file name alone, such as Module1.OBJ.");
      return;
    }
    if (key.value.empty()) {
      Add(key.line, FindingCode::kRuleWithoutValue,
          key.name + "= has no value: the rule does nothing.");
      return;
    }
    if (cp_.Contains(key.value, '\\') && IsAbsolute(key.value) && !os_.files.Exists(key.value)) {
      Add(key.line, FindingCode::kReplaceObjFileMissing,
          "ReplaceObj " + key.name + " names " + key.value +
              ", which does not exist: the link that uses it fails.");
    }
    if (!plan_) return;
    CheckMatched(key, Pass::kReplaceObj, "no input file of the line is named " + key.name);
    // The rule compares the file name at the end of every argument, options too.
    for (const Change& c : plan_->changes) {
      if (c.pass != Pass::kReplaceObj || cp_.Upper(c.entry) != cp_.Upper(key.name) || !c.before ||
          !LinkerOptionOf(cp_, *c.before))
        continue;
      Add(key.line, FindingCode::kRewritesAnOption,
          "ReplaceObj " + key.name + " also rewrites the option " + *c.before + " of this line, " +
              "whose value ends in that file name: it becomes " + c.after.value_or("") +
              ", which is no option any more.");
    }
  }

  void CheckReplaceOpt(const InfKey& key) {
    if (!key.name.empty() && key.name[0] == '/') {
      Add(key.line, FindingCode::kReplaceOptSlash,
          "ReplaceOpt key " + key.name + " starts with /: the keys are option names without " +
              "it, so it never matches. Write " + key.name.substr(1) + "=" + key.value + ".");
      return;
    }
    CheckOptionName(key.line, key.name);
    if (key.value.empty()) {
      Add(key.line, FindingCode::kRuleWithoutValue,
          key.name + "= has no value: the rule does nothing.");
      return;
    }
    if (!plan_) {
      CheckRuleOptionFile(
          "/" + key.name + ":" + key.value, key.line,
          "ReplaceOpt " + key.name + "=" + key.value + ", in a line with /" + key.name + ",");
      return;
    }
    CheckMatched(key, Pass::kReplaceOpt,
                 "the line has no option /" + key.name +
                     ", and ReplaceOpt only changes an option that is there; [Append] adds one "
                     "the line lacks (an entry /" +
                     key.name + ":" + key.value + ")");
  }

  void CheckOptionName(int line, const std::string& name) {
    if (name.size() < 3 || IsKnown(cp_, name, kLinkerOptions)) return;
    const std::string nearest = Nearest(cp_, name, kLinkerOptions);
    if (nearest.empty()) return;
    Add(line, FindingCode::kNearAnOption,
        "/" + name + " is not an option of the environment's linker. Did you mean /" + nearest +
            "?");
  }

  // The rule's key or number names no change the link with the line made.
  void CheckMatched(const InfKey& key, Pass pass, const std::string& why) {
    const bool matched =
        std::any_of(plan_->changes.begin(), plan_->changes.end(), [&](const Change& c) {
          return c.pass == pass && cp_.Upper(c.entry) == cp_.Upper(key.name);
        });
    if (!matched)
      Add(key.line, FindingCode::kMatchesNothing,
          std::string(SectionName(pass)) + " " + key.name + "=" + key.value +
              " matches nothing in this line: " + why + ".");
  }

  // The numbered sections (the passes Remove, Insert, Append, and AfterLink):
  // read from 1 upward, up to the first number that is missing or empty.
  void CheckNumbered(const InfSection& section) {
    const PassRow* pass = PassOfRules(SectionRow(cp_, section.name)->key);
    int64_t stop = 1;
    while (true) {
      const std::optional<InfKey> key = Read(section.name, std::to_string(stop));
      if (!key || key->value.empty()) break;
      ++stop;
    }
    for (const InfKey& key : section.keys) {
      const bool canonical = !key.name.empty() && key.name[0] >= '1' && key.name[0] <= '9' &&
                             std::all_of(key.name.begin(), key.name.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
      if (!canonical) {
        Add(key.line, FindingCode::kEntryNotNumbered,
            "[" + section.name + "] key " + key.name + " is never read: the entries are read " +
                "by the numbers 1, 2, 3 ..., written without leading zeros.");
        continue;
      }
      // The entry at `stop` itself is empty: it ends the reading, and the
      // entries behind it have the finding.
      if (key.name.size() <= 18 && std::stoll(key.name) == stop) continue;
      if (key.name.size() > 18 || std::stoll(key.name) > stop) {
        Add(key.line, FindingCode::kEntryBehindAGap,
            "[" + section.name + "] " + key.name + " is never read: the entries are read from 1 " +
                "upward and stop at " + std::to_string(stop) + ", which is " +
                (Read(section.name, std::to_string(stop)) ? "empty." : "missing."));
        continue;
      }
      // [AfterLink]'s entries are commands; those of [Exports] are found in
      // the line's objects as a whole (CheckExports).
      if (pass) {
        CheckEntry(section, key, *pass);
      } else if (SectionRow(cp_, section.name)->key == Key::kAfterLink) {
        CheckCommand(key, static_cast<size_t>(std::stoll(key.name)) - 1);
      }
    }
  }

  // A command after the link, as the link reads and expands it: its program
  // must be there.
  void CheckCommand(const InfKey& key, size_t index) {
    if (index >= settings_.afterLink.size()) return;
    const std::string line =
        TrimAtNul(os_.processes.ExpandEnvironment(settings_.afterLink[index].command));
    if (CommandProgram(os_, line)) return;
    Add(key.line, FindingCode::kCommandNotFound,
        "the program of [AfterLink] " + key.name + ", '" + line + "', is found nowhere: every " +
            "link that goes well fails after the linker. Name it with its full path, or put " +
            "its folder on the PATH.");
  }

  void CheckEntry(const InfSection& section, const InfKey& key, const PassRow& pass) {
    const bool adds = pass.effect == PassEffect::kAdds;
    if (key.value[0] == '-') {
      Add(key.line, FindingCode::kEntryWithADash,
          "[" + section.name + "] " + key.name + "=" + key.value + " starts with -: only / " +
              "starts an option, so it is taken as a file. Write /" + key.value.substr(1) + ".");
      return;
    }
    const std::string option = OptionNameOf(key.value);
    if (!option.empty()) {
      CheckOptionName(key.line, option);
      if (adds && !plan_)
        CheckRuleOptionFile(key.value, key.line, section.name + " " + key.name + "=" + key.value);
    } else if (adds) {
      const std::optional<std::string> path = Resolved(file_->Place(key.value));
      if (path && !os_.files.Exists(*path)) {
        Add(key.line, FindingCode::kEntryFileMissing,
            "[" + section.name + "] " + key.name + " names " + *path + ", which does not " +
                "exist: the linker fails when it runs.");
      }
    }
    if (plan_ && pass.effect == PassEffect::kRemoves) {
      CheckMatched(key, pass.pass,
                   option.empty() ? "no input file in front of the options is " + key.value
                                  : "the line has no option /" + option);
      if (!option.empty()) CheckRemovedOption(key, option);
    }
  }

  // Remove compares only an option's name: an entry with a value takes out
  // the first option of that name, whatever its value.
  void CheckRemovedOption(const InfKey& key, const std::string& option) {
    if (key.value.find(':') == std::string::npos) return;
    const auto removal = Removals().find(key.name);
    if (removal == Removals().end()) return;
    const std::string& removed = removal->second;
    if (cp_.Upper(removed) == cp_.Upper(key.value)) return;
    Add(key.line, FindingCode::kRemovesAnotherValue,
        "Remove " + key.name + "=" + key.value + " takes " + removed + " out of this line: " +
            "Remove takes out the first option named /" + option + ", whatever follows its " +
            "colon. If " + removed + " is to stay, remove the entry; if it is meant, write " +
            key.name + "=/" + option + ".");
  }

  // What each Remove entry took out of the line, by the entry's number.
  const std::unordered_map<std::string, std::string>& Removals() {
    if (!removals_) {
      removals_.emplace();
      for (const Change& c : plan_->changes) {
        if (c.pass == Pass::kRemove && c.before) removals_->emplace(c.entry, *c.before);
      }
    }
    return *removals_;
  }

  Platform& os_;
  const CodePage cp_;
  const std::string infPath_;
  const LinkPlan* plan_;
  std::optional<ConfigFile> file_;     // the file as a link reads it
  const ProfileText* text_ = nullptr;  // the model of the reader over its bytes
  const std::vector<std::string> sections_ = SectionNames();
  const std::string listedSections_ = Listed(sections_);
  Settings settings_;    // what a link makes of its Options
  ImageSettings image_;  // what a link makes of its Image
  std::vector<Finding> findings_;
  std::optional<std::unordered_map<std::string, std::string>> removals_;
  std::optional<LinkerLine> line_;  // made when first asked
};

// Why a file named `name`, in a folder where a link finds no Quillmere.inf,
// looks meant to be it; empty when it does not. Quillmere.inf itself is
// there only as a file that a link does not see.
std::string NearMissReason(const CodePage& cp, const std::string& name) {
  const std::string upper = cp.Upper(name);
  const std::string wanted = cp.Upper(kConfigFileName);
  if (upper == wanted)
    return "it is hidden (or a system file), and a link reads only an ordinary file. Clear "
           "its attributes (attrib -h -s).";
  const std::string rename = " Rename it to " + std::string(kConfigFileName) + ".";
  if (upper.rfind(wanted + ".", 0) == 0)
    return "its name goes on behind .inf (Explorer does not show " + name.substr(wanted.size()) +
           " when it hides the extensions of known file types)." + rename;
  const size_t dot = upper.rfind('.');
  const std::string stem = upper.substr(0, dot);
  static constexpr std::array<const char*, 3> kTextExtensions = {".INI", ".TXT", ".CFG"};
  const bool textFile = dot != std::string::npos && IsKnown(cp, upper.substr(dot), kTextExtensions);
  if ((stem == cp.Upper(kAppTitle) && textFile) || EditDistance(upper, kConfigFileName, 3) <= 2)
    return "a link reads only a file named " + std::string(kConfigFileName) + "." + rename;
  return {};
}

}  // namespace

std::vector<Finding> NearMisses(Platform& os, const std::string& inf) {
  const CodePage cp = os.locale.AnsiCodePage();
  const std::string folder = AddBackslash(cp, DirectoryPart(os, inf));
  std::vector<FolderFile> files = os.files.FilesIn(folder);
  std::sort(files.begin(), files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
  std::vector<Finding> findings;
  for (const FolderFile& file : files) {
    const std::string reason = NearMissReason(cp, file.name);
    if (reason.empty()) continue;
    Finding f = Found(0, FindingCode::kMeantToBeQuillmereInf,
                      "this file is not read, though a link looks for " + inf + " here: " + reason);
    f.file = folder + file.name;
    findings.push_back(std::move(f));
  }
  return findings;
}

std::vector<Finding> CheckInf(Platform& os, const std::string& infPath, std::string_view bytes,
                              const LinkPlan* plan) {
  if (plan) return Checker(os, infPath, plan).Run(bytes);
  // The file alone: as a link run in the file's own folder takes its names.
  std::optional<InFolder> inItsFolder;
  Platform seen = InFolder::Seen(os, inItsFolder, DirectoryPart(os, infPath));
  return Checker(seen, infPath, plan).Run(bytes);
}

std::string FormatFinding(const std::string& file, const Finding& f) {
  return (f.file.empty() ? file : f.file) + (f.line > 0 ? "(" + std::to_string(f.line) + ")" : "") +
         ": " + (f.error ? "error" : "warning") + " QM" + std::to_string(Number(f.code)) + ": " +
         f.text;
}

std::string Summary(const std::vector<Finding>& findings) {
  const size_t errors = static_cast<size_t>(
      std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.error; }));
  const size_t warnings = findings.size() - errors;
  if (findings.empty()) return "no findings";
  const auto count = [](size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  if (errors == 0) return count(warnings, "warning");
  if (warnings == 0) return count(errors, "error");
  return count(errors, "error") + " and " + count(warnings, "warning");
}

}  // namespace quillmere
