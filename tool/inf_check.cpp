/*
 * Finds what in a Quillmere.inf will not work as written and reports it as findings with a line, a
 * code and a severity. ReadInfText splits the bytes into sections and keys, clears `read` on what
 * the profile reader would pass over, and records faults of form. CheckInf gives the result to a
 * Checker, which judges the meaning of what is read and sorts the findings by line. With a
 * LinkPlan the checks go by the plan's command line and changes, without one by the entries alone.
 * NearMisses covers the case where no such file is found, and FormatFinding and Summary turn
 * findings into text.
 */
#include "tool/inf_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "config/config_file.h"
#include "paths/paths.h"
#include "platform/product.h"
#include "platform/text.h"
#include "tokenizer/token_list.h"

namespace quillmere {
namespace {

// The profile reader returns at most 1023 characters of a value.
constexpr size_t kValueLimit = 1023;

// ---------------------------------------------------------------------------
// The text

// Blanks around go, and NUL bytes too (they have a finding of their own).
std::string_view Trimmed(std::string_view text) {
  // The result is a view into the caller's text and must not outlive it. A text of blanks alone
  // comes back empty.
  const auto blank = [](char c) { return IsBlank(c) || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// One pair of matching enclosing quotes goes, as the reader removes it.
std::string Unquoted(std::string_view value) {
  // The size test keeps a lone quote from being taken as both ends. A pair must match, so "a'
  // stays whole, and ""a"" loses just its outer pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// The text with a UTF-16 (little-endian) byte-order mark read as characters
// (those beyond ASCII as '?'), and a UTF-8 byte-order mark dropped: the
// reader reads both forms (checked under Wine).
std::string Decoded(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (bytes.substr(0, 2) != "\xFF\xFE") return std::string(bytes);
  std::string text;
  // Starts behind the two bytes of the mark and drops an odd byte at the end. The bytes 41 00 make
  // 0x41, an A. Line ends are ASCII and come through, so line numbers hold for the decoded text.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned unit =
        static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    // Each unit gives one character, so the length AddKey measures is that of the UTF-16 text.
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return text;
}

int LineOf(std::string_view text, size_t at) {
  int line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      ++line;
  }
  return line;
}

// NUL bytes: text saved as UTF-16 without a byte-order mark, which the reader
// reads as nothing at all; other NUL bytes may make it take the file for such
// text too. True when nothing of the file is read.
bool CheckNulBytes(std::string_view text, std::vector<Finding>& findings) {
  const size_t first = text.find('\0');
  if (first == std::string_view::npos) return false;
  // ASCII text in little-endian UTF-16 has its zero bytes at the odd offsets. There are size / 2
  // such offsets, and more than half of them must be NUL: "Key" takes 6 bytes with 3 odd NULs, and
  // 3 * 2 > 3. A stray NUL in a longer ANSI text stays below that.
  size_t oddNuls = 0;
  for (size_t i = 1; i < text.size(); i += 2) oddNuls += text[i] == '\0';
  if (oddNuls * 2 > text.size() / 2) {
    findings.push_back(
        {1, false, 1001,
         "the file is saved as UTF-16 without a byte-order mark, and the system's "
         "profile reader reads such a file as empty: none of its settings and "
         "rules apply. Save it as ANSI text (or as Unicode with a byte-order mark)."});
    return true;
  }
  // One finding, at the first NUL, stands for all of them. The file is still parsed, because the
  // reader may read it after all.
  findings.push_back({LineOf(text, first), false, 1001,
                      "the file holds NUL bytes: the system's profile reader may take it for "
                      "UTF-16 text and then reads none of it. Remove them."});
  return false;
}

// Passes over repeated sections, so a name leads to its first section, the one the reader uses.
// The pointer goes into the vector and is good until a section is added.
InfSection* FindSection(std::vector<InfSection>& sections, const CodePage& cp,
                        const std::string& name) {
  for (InfSection& s : sections) {
    if (s.read && cp.Upper(s.name) == cp.Upper(name)) return &s;
  }
  return nullptr;
}

// A repeated section is kept, with `read` cleared, so that the keys below it land there and not in
// the section above. `first` points into the vector, so its line is taken before the push_back.
void AddSection(InfText& inf, const CodePage& cp, std::string name, int line) {
  InfSection section{std::move(name), line, true, {}};
  if (const InfSection* first = FindSection(inf.sections, cp, section.name)) {
    section.read = false;
    inf.findings.push_back({line, false, 1005,
                            "section [" + section.name + "] is given a second time: the reader " +
                                "reads only the first, on line " + std::to_string(first->line) +
                                ", so no key of this one is ever read. Move its keys there."});
  }
  inf.sections.push_back(std::move(section));
}

// The key goes to the last section added, so `sections` must not be empty; ReadInfText sees to
// that with its nameless first one.
void AddKey(InfText& inf, const CodePage& cp, InfKey key) {
  InfSection& section = inf.sections.back();
  if (section.name.empty() && section.line == 0) {
    inf.findings.push_back({key.line, false, 1003,
                            "key " + key.name +
                                " stands before the first section head: it is never read. "
                                "Put it under its section."});
    key.read = false;
  } else if (section.read) {
    // Keys of a repeated section are not compared, as the finding on its head covers them. Unread
    // ones are skipped here, so a third key of the same name is also reported against the first.
    for (const InfKey& earlier : section.keys) {
      if (!earlier.read || cp.Upper(earlier.name) != cp.Upper(key.name)) continue;
      inf.findings.push_back({key.line, false, 1006,
                              "key " + key.name + " is given a second time in [" + section.name +
                                  "]: the reader takes the first, on line " +
                                  std::to_string(earlier.line) + ", and never reads this one."});
      key.read = false;
      break;
    }
  }
  // Measured after the quotes are gone, and just for a key that is read: a length finding on an
  // ignored key would mislead.
  if (section.read && key.read && key.value.size() > kValueLimit) {
    inf.findings.push_back({key.line, false, 1007,
                            "the value of " + key.name + " is " + std::to_string(key.value.size()) +
                                " characters long: only the " + "first 1023 are read."});
  }
  section.keys.push_back(std::move(key));
}

// Takes a line as blank or comment, then as a section head, then as a key; what fits none of these
// gets a finding and changes nothing else.
void ReadLine(InfText& inf, const CodePage& cp, std::string_view raw, int number) {
  const std::string_view line = Trimmed(raw);
  if (line.empty() || line[0] == ';' || line[0] == '#') return;  // a comment
  if (line[0] == '[') {
    // With the last ] the line "[Options] ; see [x]" names the section "Options] ; see [x", while
    // "[Options] ; note" gives Options.
    const size_t close = line.rfind(']');  // the last ], as the reader takes it
    if (close != std::string_view::npos) {
      AddSection(inf, cp, std::string(Trimmed(line.substr(1, close - 1))), number);
      return;
    }
  }
  // The first = divides the line, so 1=/EXPORT:f=g is key 1 with the value /EXPORT:f=g. A line
  // that starts with [ gets here without a ] and is no key even if it holds an =. Blanks are
  // trimmed before the quotes go, so blanks inside the quotes stay.
  const size_t eq = line.find('=');
  if (line[0] != '[' && eq != std::string_view::npos && !Trimmed(line.substr(0, eq)).empty()) {
    AddKey(inf, cp,
           InfKey{std::string(Trimmed(line.substr(0, eq))), Unquoted(Trimmed(line.substr(eq + 1))),
                  number, true});
    return;
  }
  inf.findings.push_back({number, false, 1002,
                          line[0] == '['
                              ? "a section head without its closing ]: the reader passes this line "
                                "over, and the keys below stay in the section above."
                              : "this line is neither a section head ([Name]) nor a key "
                                "(Name=value): the reader passes it over."});
}

// ---------------------------------------------------------------------------
// What the keys mean

constexpr std::array<const char*, 6> kSections = {"Options", "ReplaceObj", "ReplaceOpt",
                                                  "Remove",  "Insert",     "Append"};
// A name listed here is merely accepted; a check of its value needs a branch in CheckOption as
// well.
constexpr std::array<const char*, 6> kOptionsKeys = {"Linker",        "Redirect", "OutFile",
                                                     "LinkerTimeout", "Verbose",  "ShowCmd"};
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

// The edit distance: the fewest insertions, deletions and replacements of one byte that turn `a`
// into `b`. Two swapped letters cost 2, as from LIKNER to LINKER. Case counts, so callers pass
// both names in upper case.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // One row serves for the whole table: row[j] still holds the value for the shorter `a`,
      // row[j - 1] is already the new one, and `diagonal` keeps the old row[j - 1] that was
      // overwritten. Without that copy a replacement would be counted from the wrong cell.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known name nearest to `name` (within a third of its length), or empty.
template <size_t N>
std::string Nearest(const CodePage& cp, const std::string& name,
                    const std::array<const char*, N>& known) {
  std::string best;
  // Starts one above the largest distance allowed. A name of 6 letters may differ by 2, so it
  // starts at 3; a name of one or two letters may still differ by 1. As the comparison is strict,
  // the first of equally near names in the table wins.
  size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 1;
  for (const char* candidate : known) {
    const size_t d = Distance(cp.Upper(name), cp.Upper(candidate));
    if (d < bestDistance) best = candidate, bestDistance = d;
  }
  return best;
}

// Compares whole names without regard to case; an abbreviation is not known.
template <size_t N>
bool IsKnown(const CodePage& cp, const std::string& name, const std::array<const char*, N>& known) {
  return std::any_of(known.begin(), known.end(),
                     [&](const char* k) { return cp.Upper(name) == cp.Upper(k); });
}

// The text starts with a blank so that it can follow a finished sentence, and adds nothing when
// there is no near name.
std::string DidYouMean(const std::string& nearest) {
  return nearest.empty() ? "" : " Did you mean " + nearest + "?";
}

// Optional blanks, an optional sign, decimal digits, optional blanks: a
// number to the reader of flags, of any size.
bool IsNumberText(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  // The test for empty is needed because all_of holds for an empty text, which is what a lone sign
  // leaves.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Wants a drive with a slash behind it, or a network path. C:LINK0.EXE and \LINK0.EXE do not
// count, since they depend on the current folder or drive.
bool IsAbsolute(std::string_view path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         path.substr(0, 2) == "\\\\";
}

// Checks one file, with or without the plan of one link. It keeps references to the platform and
// the tool system and a pointer to the plan, owning none of them, so they must outlive it. A null
// plan means that no command line is at hand, and each use of plan_ rests on a test for that here
// or in the caller.
class Checker {
 public:
  Checker(Platform& os, ToolSystem& sys, const std::string& infPath, const LinkPlan* plan)
      : os_(os), sys_(sys), cp_(os.AnsiCodePage()), infPath_(infPath), plan_(plan) {}

  std::vector<Finding> Run(std::string_view bytes) {
    inf_ = ReadInfText(cp_, bytes);
    findings_ = inf_.findings;
    for (const InfSection& section : inf_.sections) {
      // Repeated sections and the keys before the first head already have their findings, and
      // their contents have no effect to judge.
      if (!section.read || (section.name.empty() && section.line == 0)) continue;
      CheckSection(section);
    }
    CheckOptionsAsAWhole();
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings_;
  }

 private:
  void Add(int line, int code, std::string text, bool error = false) {
    findings_.push_back({line, error, code, std::move(text)});
  }

  // Finds the key the reader would take, or null when the section or key is missing. A key that is
  // there may have an empty value, which callers test for themselves. The pointer stays good
  // because inf_ does not change once Run has filled it.
  const InfKey* Key(const std::string& section, const std::string& name) {
    InfSection* s = FindSection(inf_.sections, cp_, section);
    if (!s) return nullptr;
    for (const InfKey& key : s->keys) {
      if (key.read && cp_.Upper(key.name) == cp_.Upper(name)) return &key;
    }
    return nullptr;
  }

  // The absolute form of `path`: as written when absolute; in the line form,
  // against the current folder, as the link takes it; else nullopt.
  std::optional<std::string> Resolved(const std::string& path) {
    if (IsAbsolute(path)) return path;
    // Without a plan the folder of the link is not known, so a relative path cannot be judged;
    // callers then report nothing.
    if (!plan_) return std::nullopt;
    uint32_t error = 0;
    return os_.FullPathName(path, error);
  }

  // A file an entry names without a folder lies beside Quillmere.inf.
  std::string BesideInf(const std::string& name) {
    // Any backslash counts as a folder, so Obj\A.OBJ stays relative and is left to Resolved.
    if (cp_.Contains(name, '\\')) return name;
    return AddBackslash(cp_, DirectoryPart(os_, infPath_)) + name;
  }

  void CheckSection(const InfSection& section) {
    const std::string name = section.name;
    // One finding at the head stands for the whole section; its keys are not checked one by one.
    if (!IsKnown(cp_, name, kSections)) {
      Add(section.line, 1004,
          "[" + name + "] is not a section Quillmere reads, so its keys do nothing." +
              DidYouMean(Nearest(cp_, name, kSections)) +
              " The sections are Options, ReplaceObj, ReplaceOpt, Remove, Insert and Append.");
      return;
    }
    const std::string upper = cp_.Upper(name);
    for (const InfKey& key : section.keys) {
      if (!key.read) continue;
      if (upper == "OPTIONS") CheckOption(key);
      if (upper == "REPLACEOBJ") CheckReplaceObj(key);
      if (upper == "REPLACEOPT") CheckReplaceOpt(key);
    }
    // These sections are checked as a whole, because whether an entry is read depends on the
    // numbers before it.
    if (upper == "REMOVE" || upper == "INSERT" || upper == "APPEND") CheckNumbered(section);
  }

  void CheckOption(const InfKey& key) {
    const std::string upper = cp_.Upper(key.name);
    // The value is looked at just for a known key, and an empty value gets no finding. So
    // Verbose=yes is reported with the default off, and Redirect=yes with the default on.
    if (!IsKnown(cp_, key.name, kOptionsKeys)) {
      Add(key.line, 1010,
          key.name + " is not a key of [Options], so it does nothing." +
              DidYouMean(Nearest(cp_, key.name, kOptionsKeys)) +
              " The keys are Linker, Redirect, OutFile, LinkerTimeout, Verbose and ShowCmd.");
    } else if ((upper == "REDIRECT" || upper == "VERBOSE" || upper == "SHOWCMD") &&
               !key.value.empty() && !IsNumberText(key.value)) {
      Add(key.line, 1011,
          key.name + "=" + key.value + " is not a number, so the default applies (" +
              (upper == "REDIRECT" ? "on" : "off") + "). Write 1 for on, 0 for off.");
    } else if (upper == "LINKERTIMEOUT" && !key.value.empty()) {
      int32_t timeout = 0;
      // Text that is no number falls back to the default and is a warning, as with 60s. A number
      // of 0 or less is taken as it stands and makes links fail, so it is an error.
      if (!ParseWholeNumber(key.value, timeout)) {
        Add(key.line, 1012,
            "LinkerTimeout=" + key.value + " is not a whole number of milliseconds (up to " +
                "2147483647), so the default of 60000 applies.");
      } else if (timeout <= 0) {
        Add(key.line, 1013,
            "LinkerTimeout=" + key.value + " gives the linker no time at all: every link " +
                "fails with a time-out. Give it milliseconds, such as 60000.",
            true);
      }
    }
  }

  // These checks weigh keys against each other, the disk or the command line. They run once, even
  // when the file has no [Options] section, since a plan names a linker and files all the same.
  void CheckOptionsAsAWhole() {
    CheckLinker();
    CheckLinkerIsAbsolute();
    CheckOutFile();
    if (plan_) CheckFilesOfTheLine();
  }

  // A relative Linker= is taken from the folder each link runs in.
  void CheckLinkerIsAbsolute() {
    const InfKey* key = Key("Options", "Linker");
    if (!key || key->value.empty()) return;
    // Cut to what the reader returns before it is expanded, in the order of a link. The test must
    // follow the expansion: %ProgramFiles%\LINK0.EXE becomes a full path only then.
    const std::string linker = TrimAtNul(os_.ExpandEnvironment(key->value.substr(0, kValueLimit)));
    if (IsAbsolute(linker)) return;
    Add(key->line, 1037,
        "Linker=" + key->value + " is no full path: each link looks for " + linker +
            " from the folder it runs in (where the environment links), not beside LINK.EXE, so "
            "it is found in one folder and missing in another. Write the full path, such as "
            "C:\\Program Files\\Microsoft Visual Studio\\VB98\\LINK0.EXE.");
  }

  // The options whose value is a file the linker reads, or writes.
  enum class FileUse { kNone, kRead, kWritten };
  // Takes the option's name without slash or value. A name not listed, and the empty name of an
  // input file, gives kNone, which ends the file checks for it.
  FileUse FileUseOf(const std::string& option) const {
    const std::string name = cp_.Upper(option);
    if (name == "DEF") return FileUse::kRead;
    return name == "OUT" || name == "IMPLIB" || name == "PDB" ? FileUse::kWritten : FileUse::kNone;
  }

  // The files the linker reads or writes for an option: the /DEF: file must
  // be there, and the folder of each file it writes. `who` names the option
  // as the finding tells it.
  void CheckOptionFile(const std::string& option, const std::string& rawValue, int line,
                       const std::string& who) {
    const FileUse use = FileUseOf(option);
    if (use == FileUse::kNone) return;
    const bool reads = use == FileUse::kRead;
    // Quotes would become part of the path and make each lookup fail.
    const std::string value = Unquoted(rawValue);
    if (value.empty()) return;
    const std::optional<std::string> path = Resolved(value);
    if (!path) return;
    // A folder of that name does not serve, so it is reported like a missing file.
    if (reads && (!sys_.Exists(*path) || sys_.IsDirectory(*path))) {
      Add(line, 1033,
          who + " names " + *path + ", which does not exist: the linker stops on it, and the " +
              "link fails. Put the file there, or correct the name.",
          true);
      return;
    }
    // A file to be written need not be there yet, so just its folder is looked for.
    const std::string folder = DirectoryPart(os_, *path);
    if (!reads && !sys_.IsDirectory(folder)) {
      Add(line, 1034,
          who + " has the linker write " + *path + ", in the folder " + folder + ", which does " +
              "not exist: the linker cannot create the file, and the link fails. Create the " +
              "folder, or name one that exists.",
          true);
    }
  }

  // With a command line: the options of the line the linker gets, each at
  // the line of Quillmere.inf that put it there.
  void CheckFilesOfTheLine() {
    TokenList tokens;
    tokens.Tokenize(plan_->commandLine);
    for (int32_t i = 0; i < tokens.Count(); ++i) {
      const std::string& token = tokens.Token(i);
      const size_t colon = token.find(':');
      // An option without a colon names no file. The first colon divides name and value, so
      // /OUT:C:\P\A.EXE gives C:\P\A.EXE with its drive.
      if (FileUseOf(tokens.OptionName(i)) == FileUse::kNone || colon == std::string::npos) continue;
      const auto [line, who] = WhoPut(token);
      CheckOptionFile(tokens.OptionName(i), token.substr(colon + 1), line, who);
    }
  }

  // The rule of Quillmere.inf that put `token` into the line, as a finding
  // names it; line 0 when the line held it already.
  std::pair<int, std::string> WhoPut(const std::string& token) {
    for (const Change& c : plan_->changes) {
      // Remove leaves nothing in the line and ReplaceObj is no source of options, so both are
      // passed over. The text after the change must equal the token exactly, and the first such
      // change is named.
      if (c.pass == Pass::kRemove || c.pass == Pass::kReplaceObj || c.after != token) continue;
      const std::string section(SectionName(c.pass));
      if (const InfKey* key = Key(section, c.entry))
        return {key->line, section + " " + key->name + "=" + key->value};
    }
    return {0, "The line's option " + token};
  }

  // The linker comes from the plan when there is one, else from Linker=. With neither there is
  // nothing to look up, as the default is not worked out here.
  void CheckLinker() {
    const InfKey* key = Key("Options", "Linker");
    std::string linker;
    if (plan_) {
      linker = plan_->settings.linker;
    } else if (key && !key->value.empty()) {
      linker = TrimAtNul(os_.ExpandEnvironment(key->value.substr(0, kValueLimit)));
    } else {
      return;
    }
    const int line = key && !key->value.empty() ? key->line : 0;
    const std::string named = line != 0 ? "Linker=" + key->value : "the default linker";
    const std::optional<std::string> path = Resolved(linker);
    if (!path) return;
    if (!sys_.Exists(*path) || sys_.IsDirectory(*path)) {
      Add(line, 1014,
          named + " names " + *path + ", which does not exist: every link fails. " +
              (line != 0 ? "Name the real linker there."
                         : "Put the real linker there as LINK0.EXE, or name it with Linker=."),
          true);
    } else if (IsQuillmere(sys_.ReadVersion(*path))) {
      // Judged by the version resource and not by the file name, so a copy of Quillmere under the
      // name LINK0.EXE is found too.
      Add(line, 1015,
          named + " names " + *path + ", which is Quillmere itself, not the real linker: " +
              "every link fails. Name the real linker (LINK0.EXE beside LINK.EXE).",
          true);
    }
  }

  // The log, where the link writes it: only with Redirect on.
  void CheckOutFile() {
    const InfKey* redirect = Key("Options", "Redirect");
    // Just a Redirect that reads as zero turns the log off and ends the check. A missing or empty
    // one, or text that is no number, leaves the default, which is on.
    if (redirect && IsNumberText(redirect->value) && ParsedZero(redirect->value)) return;
    const InfKey* key = Key("Options", "OutFile");
    if (!key || key->value.empty()) return;
    CheckOutFileVariables(*key);
    // The plan's setting is the log as the link worked it out. Without a plan the value is cut to
    // the reader's limit and placed beside the file being checked.
    const std::string log =
        plan_ ? plan_->settings.outFile : BesideInf(key->value.substr(0, kValueLimit));
    const std::optional<std::string> path = Resolved(log);
    if (!path) return;
    const std::string folder = DirectoryPart(os_, *path);
    if (!sys_.IsDirectory(folder)) {
      Add(key->line, 1016,
          "OutFile=" + key->value + " is " + *path + ", whose folder does not exist: the log " +
              "cannot be opened, and every link fails. Create the folder or name another.",
          true);
      // A log that cannot be opened cannot clash with a file, so one finding is enough.
      return;
    }
    if (const std::string clash = ClashingFile(*path); !clash.empty()) {
      Add(key->line, 1017,
          "OutFile=" + key->value + " is " + clash + ": the linker's output would be appended " +
              "to it. Name a log of its own, such as Link.log.");
    }
  }

  // A link expands %NAME% only in Linker=: in OutFile it is part of the name.
  void CheckOutFileVariables(const InfKey& key) {
    const size_t open = key.value.find('%');
    // The search starts two further on, so %% with nothing between is no reference. In
    // %TEMP%\Link.log the signs are at 0 and 5, and the finding quotes %TEMP%; 100%.log has no
    // second sign and passes.
    const size_t close = open == std::string::npos ? open : key.value.find('%', open + 2);
    if (close == std::string::npos) return;
    Add(key.line, 1038,
        "OutFile=" + key.value + " holds " + key.value.substr(open, close - open + 1) +
            ", which no link expands (only Linker= is expanded): the log is a file named so, " +
            "letter for letter. Write the full path of the log.");
  }

  static bool ParsedZero(const std::string& value) {
    int32_t number = 1;
    return ParseWholeNumber(value, number) && number == 0;
  }

  // What the log clashes with: a file the link reads or writes.
  std::string ClashingFile(const std::string& log) {
    // Without a command line the extension has to decide: App.exe is reported, Link.log is not.
    // With one, the files actually named are compared, whatever their extensions.
    if (!plan_) {
      static constexpr std::array<const char*, 9> kLinkFiles = {
          ".OBJ", ".LIB", ".RES", ".EXE", ".DLL", ".DEF", ".PDB", ".EXP", ".MAP"};
      const std::string upper = cp_.Upper(log);
      for (const char* ext : kLinkFiles) {
        const std::string e = ext;
        if (upper.size() > e.size() && upper.compare(upper.size() - e.size(), e.size(), e) == 0)
          return "a file of the kind the linker reads or writes (" + e + ")";
      }
      return {};
    }
    TokenList tokens;
    tokens.Tokenize(plan_->commandLine);
    for (int32_t i = 0; i < tokens.Count(); ++i) {
      std::string file = tokens.Token(i);
      const std::string option = cp_.Upper(tokens.OptionName(i));
      if (!option.empty()) {
        static constexpr std::array<const char*, 5> kFileOptions = {"OUT", "PDB", "MAP", "IMPLIB",
                                                                    "DEF"};
        // Options that name no file are skipped, and so is a bare /MAP, whose file is not in the
        // token. A token without an option name is an input file and is taken whole.
        if (!IsKnown(cp_, option, kFileOptions) || file.find(':') == std::string::npos) continue;
        file = Unquoted(file.substr(file.find(':') + 1));
      }
      uint32_t error = 0;
      const std::optional<std::string> full = os_.FullPathName(file, error);
      // Both sides are full paths by now, so a file given relative to the current folder is
      // recognised. Case is ignored, as Windows does for file names.
      if (full && cp_.Upper(*full) == cp_.Upper(log))
        return option.empty() ? "the input file " + file : "the /" + option + ": file " + file;
    }
    return {};
  }

  void CheckReplaceObj(const InfKey& key) {
    // The checks go from a rule that cannot match to one that does nothing, and stop there; a
    // later finding on the same rule would add no help.
    if (cp_.Contains(key.name, '\\') || cp_.Contains(key.name, '/')) {
      Add(key.line, 1024,
          "ReplaceObj key " + key.name + " holds a folder: only file names are compared, so it " +
              "never matches. Write the file name alone, such as Module1.OBJ.");
      return;
    }
    if (key.value.empty()) {
      Add(key.line, 1028, key.name + "= has no value: the rule does nothing.");
      return;
    }
    // Just a full path is looked up here. A relative one is left alone.
    if (cp_.Contains(key.value, '\\') && IsAbsolute(key.value) && !sys_.Exists(key.value)) {
      Add(key.line, 1025,
          "ReplaceObj " + key.name + " names " + key.value +
              ", which does not exist: the link that uses it fails.");
    }
    if (!plan_) return;
    CheckMatched(key, Pass::kReplaceObj, "no input file of the line is named " + key.name);
    // The rule compares the file name at the end of every argument, options too.
    for (const Change& c : plan_->changes) {
      // Keeps the changes of this rule whose text before was an option. Input files have no option
      // name and are what the rule is meant for.
      if (c.pass != Pass::kReplaceObj || cp_.Upper(c.entry) != cp_.Upper(key.name) || !c.before ||
          OptionNameOf(*c.before).empty())
        continue;
      Add(key.line, 1031,
          "ReplaceObj " + key.name + " also rewrites the option " + *c.before + " of this line, " +
              "whose value ends in that file name: it becomes " + c.after.value_or("") +
              ", which is no option any more.");
    }
  }

  void CheckReplaceOpt(const InfKey& key) {
    // Stops here, since a key with its slash would also fail the checks of spelling and of a
    // match, for the same reason.
    if (!key.name.empty() && key.name[0] == '/') {
      Add(key.line, 1026,
          "ReplaceOpt key " + key.name + " starts with /: the keys are option names without " +
              "it, so it never matches. Write " + key.name.substr(1) + "=" + key.value + ".");
      return;
    }
    // A doubtful spelling does not end the checks, so with a plan the rule may also be reported as
    // matching nothing.
    CheckOptionName(key.line, key.name);
    if (key.value.empty()) {
      Add(key.line, 1028, key.name + "= has no value: the rule does nothing.");
      return;
    }
    // Without a plan the value is checked here. With one, CheckFilesOfTheLine looks at the option
    // in the finished line, and a check here would report it twice.
    if (!plan_) {
      CheckOptionFile(
          key.name, key.value, key.line,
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
    // Names of one or two letters are let through, as a single edit would turn them into too many
    // others. SUBSYTEM is one edit from SUBSYSTEM and gets the hint; an unknown name that is near
    // to none gets no finding.
    if (name.size() < 3 || IsKnown(cp_, name, kLinkerOptions)) return;
    const std::string nearest = Nearest(cp_, name, kLinkerOptions);
    if (nearest.empty()) return;
    Add(line, 1027,
        "/" + name + " is not an option of the environment's linker. Did you mean /" + nearest +
            "?");
  }

  // The rule's key or number names no change the link with the line made.
  void CheckMatched(const InfKey& key, Pass pass, const std::string& why) {
    // The pass must agree as well as the entry, because 1 is a key of Remove, Insert and Append
    // alike.
    const bool matched =
        std::any_of(plan_->changes.begin(), plan_->changes.end(), [&](const Change& c) {
          return c.pass == pass && cp_.Upper(c.entry) == cp_.Upper(key.name);
        });
    if (!matched)
      Add(key.line, 1030,
          std::string(SectionName(pass)) + " " + key.name + "=" + key.value +
              " matches nothing in this line: " + why + ".");
  }

  // Remove, Insert, Append: read from 1 upward, up to the first number that is
  // missing or empty.
  void CheckNumbered(const InfSection& section) {
    const bool adds = cp_.Upper(section.name) != "REMOVE";
    // Ends as the first number whose key is missing or empty. With keys 1, 2 and 4 it becomes 3,
    // so 1 and 2 are read and 4 is reported; with an empty 3 it is 3 too, but the finding says
    // empty.
    int64_t stop = 1;
    while (true) {
      const InfKey* key = Key(section.name, std::to_string(stop));
      if (!key || key->value.empty()) break;
      ++stop;
    }
    for (const InfKey& key : section.keys) {
      if (!key.read) continue;
      // The reader asks for the numbers by their plain text, so 01, +1 and 0 are never asked for.
      const bool canonical = !key.name.empty() && key.name[0] >= '1' && key.name[0] <= '9' &&
                             std::all_of(key.name.begin(), key.name.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
      if (!canonical) {
        Add(key.line, 1021,
            "[" + section.name + "] key " + key.name + " is never read: the entries are read " +
                "by the numbers 1, 2, 3 ..., written without leading zeros.");
        continue;
      }
      // The entry at `stop` itself is empty: it ends the reading, and the
      // entries behind it have the finding.
      if (key.name.size() <= 18 && std::stoll(key.name) == stop) continue;
      // A number of 18 digits fits in 64 bits, while stoll may throw on a longer one. Without
      // leading zeros a longer one is beyond `stop` in any case, so its length alone decides.
      if (key.name.size() > 18 || std::stoll(key.name) > stop) {
        Add(key.line, 1020,
            "[" + section.name + "] " + key.name + " is never read: the entries are read from 1 " +
                "upward and stop at " + std::to_string(stop) + ", which is " +
                (Key(section.name, std::to_string(stop)) ? "empty." : "missing."));
        continue;
      }
      // What gets here has a number below `stop`, and so a value that is not empty.
      CheckEntry(section, key, adds);
    }
  }

  void CheckEntry(const InfSection& section, const InfKey& key, bool adds) {
    // Reads the first character without a test, so the value must not be empty; CheckNumbered sees
    // to that.
    if (key.value[0] == '-') {
      Add(key.line, 1022,
          "[" + section.name + "] " + key.name + "=" + key.value + " starts with -: only / " +
              "starts an option, so it is taken as a file. Write /" + key.value.substr(1) + ".");
      return;
    }
    const std::string option = OptionNameOf(key.value);
    if (!option.empty()) {
      CheckOptionName(key.line, option);
      const size_t colon = key.value.find(':');
      // The file of an option is checked here just for an entry that adds it, and without a plan;
      // with one, CheckFilesOfTheLine does it.
      if (adds && !plan_ && colon != std::string::npos)
        CheckOptionFile(option, key.value.substr(colon + 1), key.line,
                        section.name + " " + key.name + "=" + key.value);
    } else if (adds) {
      // An entry that is no option is a file. It is looked for on disk just when it is added: a
      // Remove entry need only match what the line holds.
      const std::optional<std::string> path = Resolved(BesideInf(key.value));
      if (path && !sys_.Exists(*path)) {
        Add(key.line, 1023,
            "[" + section.name + "] " + key.name + " names " + *path + ", which does not " +
                "exist: the linker fails when it runs.");
      }
    }
    if (plan_ && !adds) {
      CheckMatched(key, Pass::kRemove,
                   option.empty() ? "no input file in front of the options is " + key.value
                                  : "the line has no option /" + option);
      if (!option.empty()) CheckRemovedOption(key, option);
    }
  }

  // Remove compares only an option's name: an entry with a value takes out
  // the first option of that name, whatever its value.
  void CheckRemovedOption(const InfKey& key, const std::string& option) {
    // An entry without a value asks for any option of that name, so it cannot take out a wrong
    // one.
    if (key.value.find(':') == std::string::npos) return;
    const auto removal = Removals().find(key.name);
    if (removal == Removals().end()) return;
    const std::string& removed = removal->second;
    // With 1=/STACK:100 and /STACK:200 in the line, the texts differ and the finding names
    // /STACK:200 as the one that went.
    if (cp_.Upper(removed) == cp_.Upper(key.value)) return;
    Add(key.line, 1035,
        "Remove " + key.name + "=" + key.value + " takes " + removed + " out of this line: " +
            "Remove takes out the first option named /" + option + ", whatever follows its " +
            "colon. If " + removed + " is to stay, remove the entry; if it is meant, write " +
            key.name + "=/" + option + ".");
  }

  // What each Remove entry took out of the line, by the entry's number.
  const std::unordered_map<std::string, std::string>& Removals() {
    // Built at the first call and kept, so the changes are gone through once however many entries
    // ask. It reads plan_ without a test, so it may be called only with a plan. Should an entry
    // have several changes, emplace keeps the first.
    if (!removals_) {
      removals_.emplace();
      for (const Change& c : plan_->changes) {
        if (c.pass == Pass::kRemove && c.before) removals_->emplace(c.entry, *c.before);
      }
    }
    return *removals_;
  }

  Platform& os_;
  ToolSystem& sys_;
  const CodePage cp_;
  const std::string infPath_;
  const LinkPlan* plan_;
  // Filled by Run before any check; Key hands out pointers into it, so it must not be altered
  // afterwards.
  InfText inf_;
  std::vector<Finding> findings_;
  // Empty until Removals is first called, which tells a table not yet built from one without
  // entries.
  std::optional<std::unordered_map<std::string, std::string>> removals_;
};

// Why a file named `name`, in a folder where a link finds no Quillmere.inf,
// looks meant to be it; empty when it does not. Quillmere.inf itself is
// there only as a file that a link does not see.
std::string NearMissReason(const CodePage& cp, const std::string& name) {
  const std::string upper = cp.Upper(name);
  const std::string wanted = cp.Upper(kConfigFileName);
  // Must come first: the exact name would also pass the distance test below and get the advice to
  // rename a file that is already named right.
  if (upper == wanted)
    return "it is hidden (or a system file), and a link reads only an ordinary file. Clear "
           "its attributes (attrib -h -s).";
  const std::string rename = " Rename it to " + std::string(kConfigFileName) + ".";
  // Finds names that start with the wanted one and a dot. Quillmere.inf.txt is cut at the length
  // of the wanted name, so the text shows .txt in the case the file has.
  if (upper.rfind(wanted + ".", 0) == 0)
    return "its name goes on behind .inf (Explorer does not show " + name.substr(wanted.size()) +
           " when it hides the extensions of known file types)." + rename;
  const size_t dot = upper.rfind('.');
  const std::string stem = upper.substr(0, dot);
  static constexpr std::array<const char*, 3> kTextExtensions = {".INI", ".TXT", ".CFG"};
  // The test for a dot stands first because substr throws when the start is npos. The stem of a
  // name without a dot is the whole name.
  const bool textFile = dot != std::string::npos && IsKnown(cp, upper.substr(dot), kTextExtensions);
  // The bound of 2 is fixed, unlike that of Nearest: Quilmere.inf has distance 1 and is reported.
  // A text file needs the exact title as its stem.
  if ((stem == cp.Upper(kAppTitle) && textFile) || Distance(upper, wanted) <= 2)
    return "a link reads only a file named " + std::string(kConfigFileName) + "." + rename;
  return {};
}

}  // namespace

std::vector<Finding> NearMisses(Platform& os, const std::string& inf) {
  const CodePage cp = os.AnsiCodePage();
  const std::string folder = AddBackslash(cp, DirectoryPart(os, inf));
  std::vector<std::string> names = os.FileNames(folder);
  // Sorted so that the findings come in the same order whatever order the folder lists its files
  // in.
  std::sort(names.begin(), names.end());
  std::vector<Finding> findings;
  for (const std::string& name : names) {
    const std::string reason = NearMissReason(cp, name);
    if (reason.empty()) continue;
    findings.push_back(
        {0, false, 1036,
         "this file is not read, though a link looks for " + inf + " here: " + reason,
         folder + name});
  }
  return findings;
}

InfText ReadInfText(const CodePage& cp, std::string_view bytes) {
  InfText inf;
  inf.sections.push_back({});  // what stands before the first section head
  // Text with the UTF-16 mark holds NUL bytes by its nature, so it skips this check. When the
  // check says nothing is read, the result has its finding and just the empty first section.
  if (bytes.substr(0, 2) != "\xFF\xFE" && CheckNulBytes(bytes, inf.findings)) return inf;
  const std::string text = Decoded(bytes);
  int number = 1;
  size_t start = 0;
  // An empty text still runs once, and a line end at the very end yields one more empty line;
  // ReadLine ignores both.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    ReadLine(inf, cp, std::string_view(text).substr(start, end - start), number);
    if (end == text.size()) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    ++number;
  }
  return inf;
}

std::vector<Finding> CheckInf(Platform& os, ToolSystem& sys, const std::string& infPath,
                              std::string_view bytes, const LinkPlan* plan) {
  // The Checker lives for this call alone. The findings hold their own text, so `bytes` and the
  // plan may go once it returns.
  return Checker(os, sys, infPath, plan).Run(bytes);
}

std::string FormatFinding(const std::string& file, const Finding& f) {
  return (f.file.empty() ? file : f.file) + (f.line > 0 ? "(" + std::to_string(f.line) + ")" : "") +
         ": " + (f.error ? "error" : "warning") + " QM" + std::to_string(f.code) + ": " + f.text;
}

std::string Summary(const std::vector<Finding>& findings) {
  const size_t errors = static_cast<size_t>(
      std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.error; }));
  // Errors are counted among the same findings, so the difference cannot fall below zero.
  const size_t warnings = findings.size() - errors;
  if (findings.empty()) return "no findings";
  const auto count = [](size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  if (errors == 0) return count(warnings, "warning");
  if (warnings == 0) return count(errors, "error");
  // Reached just when both counts are above zero, so no part reads "0 errors"; one error and two
  // warnings give "1 error and 2 warnings".
  return count(errors, "error") + " and " + count(warnings, "warning");
}

}  // namespace quillmere
