#include "tool/common/tool_command_line.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <utility>

#include "platform/nearest.h"
#include "platform/text.h"

namespace quillmere {
namespace {

// Reads one argument starting at `i` (not a blank), by the rules of the C
// runtime: 2n backslashes before a quote give n and the quote toggles quoting,
// 2n+1 give n and a literal quote, "" inside quotes gives one quote. A
// double-byte character of `cp` is read whole: its second byte is no backslash.
ArgumentSpan ReadArgument(const CodePage& cp, std::string_view line, size_t& i) {
  const size_t start = i;
  std::string text;
  bool quoted = false;
  while (i < line.size() && (quoted || !IsBlank(line[i]))) {
    size_t slashes = 0;
    while (i < line.size() && line[i] == '\\') ++slashes, ++i;
    if (i < line.size() && line[i] == '"') {
      text.append(slashes / 2, '\\');
      if (slashes % 2 == 1) {
        text += '"';
      } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        text += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      ++i;
    } else {
      text.append(slashes, '\\');
      if (slashes == 0 && i < line.size()) {
        const size_t length = cp.CharLength(line, i);
        text += line.substr(i, length);
        i += length;
      }
    }
  }
  return {text, line.substr(start, i - start)};
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The spellings of a request for help, in any case: the console's own (/?,
// /help), the C tools' (-?, -h, --help), and the word.
bool IsHelp(const std::string& a) {
  const std::string lower = Lower(a);
  return lower == "--help" || lower == "-h" || lower == "/?" || lower == "-?" || lower == "/help";
}

bool IsVersion(const std::string& a) {
  const std::string lower = Lower(a);
  return lower == "--version" || lower == "/version";
}

// Where, in an argument that starts with a quote, a quote follows an odd run
// of backslashes: the C runtime reads a quote of the text there and leaves
// the quoted stretch open. The position of that quote, or npos.
size_t EscapedQuote(const CodePage& cp, std::string_view raw) {
  if (raw.empty() || raw[0] != '"') return std::string_view::npos;
  size_t slashes = 0;
  for (size_t i = 1; i < raw.size(); i += cp.CharLength(raw, i)) {
    if (raw[i] == '"' && slashes % 2 == 1) return i;
    slashes = raw[i] == '\\' ? slashes + 1 : 0;
  }
  return std::string_view::npos;
}

// The tool's arguments. A quoted folder typed with a backslash at its end
// ("C:\VB98\") would swallow the rest of the line under the C runtime's rules
// (C:\VB98" -- ...): the tool ends the argument at that quote instead.
std::vector<ArgumentSpan> ToolArguments(const CodePage& cp, std::string_view tail) {
  std::vector<ArgumentSpan> args;
  size_t from = 0;
  for (bool cut = true; cut;) {
    cut = false;
    for (ArgumentSpan& a : SplitArguments(cp, tail.substr(from))) {
      const size_t quote = EscapedQuote(cp, a.raw);
      if (quote != std::string_view::npos) {
        a.text = a.text.substr(0, a.text.find('"'));
        a.raw = a.raw.substr(0, quote + 1);
        from = static_cast<size_t>(a.raw.data() - tail.data()) + a.raw.size();
        cut = true;
      }
      args.push_back(std::move(a));
      if (cut) break;
    }
  }
  return args;
}

// An option of a command: a switch, or one that takes a value.
struct OptionRow {
  const char* name;   // "--linker-dir", in lower case
  const char* value;  // what its value is ("DIR"); nullptr for a switch
};

// The command line after the command, read by the command's options: each
// option given with its value, the operands, and the linker's line.
struct Words {
  std::string command;  // in lower case
  std::vector<std::pair<const OptionRow*, std::string>> options;
  std::vector<std::string> operands;
  bool hasLine = false;
  std::string line;

  const std::string* Value(std::string_view name) const {
    for (const auto& [option, value] : options) {
      if (option->name == name) return &value;
    }
    return nullptr;
  }
  bool Has(std::string_view name) const { return Value(name) != nullptr; }
};

struct CommandRow {
  ToolVerb verb;
  const char* name;
  std::vector<OptionRow> options;
  bool takesLine;       // reads a linker command line behind " -- "
  const char* usage;    // its usage lines, behind "QuillmereTool "
  const char* summary;  // one line of the overview
  const char* help;     // what `help NAME` says behind the usage
  ToolCall (*read)(const Words&);
};

ToolCall Bad(std::string error, ToolVerb about = ToolVerb::kBad) {
  ToolCall call;
  call.error = std::move(error);
  call.helpOn = about;
  return call;
}

ToolCall Only(ToolVerb verb) {
  ToolCall call;
  call.verb = verb;
  return call;
}

ToolCall Help(ToolVerb about) {
  ToolCall call;
  call.verb = ToolVerb::kHelp;
  call.helpOn = about;
  return call;
}

// preview and check: where the linker command line comes from. False, with
// the error set, when it comes from more than one place.
bool ReadLineSource(const Words& w, ToolCall& call) {
  if (const std::string* dir = w.Value("--linker-dir")) call.linkerDir = *dir;
  const int sources = int{w.hasLine} + int{w.Has("--last")} + int{w.Has("--line-file")};
  if (sources > 1) {
    call.error = w.command + ": take the line from one of --, --last and --line-file";
    return false;
  }
  if (w.hasLine) call.lineSource = LineSource::kTyped, call.linkerLine = w.line;
  if (w.Has("--last")) call.lineSource = LineSource::kLastLink;
  if (const std::string* file = w.Value("--line-file")) {
    call.lineSource = LineSource::kFile;
    call.lineFile = *file;
  }
  return true;
}

// preview [--linker-dir DIR] (-- LINE | --last | --line-file FILE)
ToolCall ReadPreview(const Words& w) {
  ToolCall call;
  call.verb = ToolVerb::kPreview;
  if (!ReadLineSource(w, call)) return Bad(call.error, call.verb);
  if (!w.operands.empty())
    return Bad("preview: unexpected argument '" + w.operands[0] +
                   "'; put -- before the linker command line",
               call.verb);
  if (call.lineSource == LineSource::kNone)
    return Bad(
        "preview: put -- before the linker command line, or take it with --last or "
        "--line-file FILE",
        call.verb);
  return call;
}

// check [--json] [--warnings-as-errors] [FILE | [--linker-dir DIR] (-- LINE |
// --last | --line-file FILE)]
ToolCall ReadCheck(const Words& w) {
  ToolCall call;
  call.verb = ToolVerb::kCheck;
  call.json = w.Has("--json");
  call.warningsAsErrors = w.Has("--warnings-as-errors");
  if (!ReadLineSource(w, call)) return Bad(call.error, call.verb);
  if (w.operands.size() > 1 || (!w.operands.empty() && call.lineSource != LineSource::kNone))
    return Bad("check: give one of FILE, -- LINE, --last and --line-file", call.verb);
  if (!w.operands.empty()) {
    if (w.operands[0].empty()) return Bad("check: the FILE named is empty", call.verb);
    if (!call.linkerDir.empty())
      return Bad("check: --linker-dir goes with -- LINE, --last or --line-file", call.verb);
    call.file = w.operands[0];
  }
  return call;
}

// last [N] [--json] | last --clear
ToolCall ReadLast(const Words& w) {
  ToolCall call;
  call.verb = ToolVerb::kLast;
  call.json = w.Has("--json");
  call.clear = w.Has("--clear");
  if (call.clear && (call.json || !w.operands.empty()))
    return Bad("last: --clear takes nothing else", call.verb);
  if (w.operands.size() > 1)
    return Bad("last: give one number of links, not '" + w.operands[1] + "' too", call.verb);
  if (w.operands.size() == 1) {
    const std::string& a = w.operands[0];
    size_t number = 0;
    const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), number);
    if (error != std::errc() || end != a.data() + a.size() || number == 0)
      return Bad("last: '" + a + "' is no number of links (1 or more)", call.verb);
    call.count = number;
  }
  return call;
}

// exports [--def | --json] (--last | FILE ...)
ToolCall ReadExportsCall(const Words& w) {
  ToolCall call;
  call.verb = ToolVerb::kExports;
  call.json = w.Has("--json");
  call.def = w.Has("--def");
  if (call.json && call.def) return Bad("exports: give one of --def and --json", call.verb);
  if (w.Has("--last") == !w.operands.empty())
    return Bad("exports: take the objects of the last link with --last, or name the files",
               call.verb);
  if (w.Has("--last")) call.lineSource = LineSource::kLastLink;
  for (const std::string& file : w.operands) {
    if (file.empty()) return Bad("exports: a FILE named is empty", call.verb);
    call.files.push_back(file);
  }
  return call;
}

// install, uninstall, status [DIR]
ToolCall ReadFolderVerb(ToolVerb verb, const Words& w) {
  if (w.operands.size() > 1 || (w.operands.size() == 1 && w.operands[0].empty())) {
    return Bad(w.command + ": name one folder, or none for the one the tool finds", verb);
  }
  ToolCall call;
  call.verb = verb;
  if (w.operands.size() == 1) call.dir = w.operands[0];
  return call;
}

// path add DIR, path remove DIR
ToolCall ReadPath(const Words& w) {
  const std::string action = w.operands.empty() ? std::string() : Lower(w.operands[0]);
  if (w.operands.size() != 2 || (action != "add" && action != "remove") || w.operands[1].empty())
    return Bad("path: say add or remove, and the folder", ToolVerb::kPathAdd);
  ToolCall call;
  call.verb = action == "add" ? ToolVerb::kPathAdd : ToolVerb::kPathRemove;
  call.dir = w.operands[1];
  return call;
}

constexpr const char* kFolderHelp =
    "DIR is the folder of the environment's LINK.EXE. Without it (or --linker-dir),\n"
    "preview, check, status and uninstall take the folder where Quillmere is\n"
    "installed: the one Visual Basic's setup recorded in the registry when\n"
    "Quillmere is there, else the one Quillmere's setup installed into, else this\n"
    "tool's own folder when Quillmere is installed there; preview and check --last\n"
    "take the folder of the LINK.EXE that ran the last link. Each says which.\n";

const std::vector<CommandRow>& Commands() {
  static const std::vector<CommandRow> commands = {
      {ToolVerb::kPreview,
       "preview",
       {{"--linker-dir", "DIR"}, {"--last", nullptr}, {"--line-file", "FILE"}},
       true,
       "preview [--linker-dir DIR] -- LINKER COMMAND LINE\n"
       "preview [--linker-dir DIR] --last | --line-file FILE\n",
       "What a link with a command line would do, without linking.",
       "Shows what LINK.EXE in DIR would do with the linker command line: where it\n"
       "looks for Quillmere.inf, the settings, the passes that changed the line, the\n"
       "command line the real linker receives and the arguments it reads. It shows no\n"
       "dialog, copies nothing and starts nothing.\n"
       "  -- LINE           everything behind the first \" -- \", exactly as typed\n"
       "  --last            the line of the last link, from the folder it ran in\n"
       "  --line-file FILE  the line that FILE holds\n"
       "  --linker-dir DIR  the folder of LINK.EXE (default: see 'QuillmereTool help')\n"
       "Exit codes: 0 the link would run, 1 it would be refused (the preview says why,\n"
       "as the link would), 2 a wrong call.\n",
       ReadPreview},
      {ToolVerb::kCheck,
       "check",
       {{"--linker-dir", "DIR"},
        {"--last", nullptr},
        {"--line-file", "FILE"},
        {"--json", nullptr},
        {"--warnings-as-errors", nullptr}},
       true,
       "check [--json] [--warnings-as-errors] [FILE]\n"
       "check [--json] [--warnings-as-errors] [--linker-dir DIR] -- LINKER COMMAND LINE\n"
       "check [--json] [--warnings-as-errors] [--linker-dir DIR] --last | --line-file FILE\n",
       "What in a Quillmere.inf does not do what it seems to.",
       "Reads FILE (default: Quillmere.inf in the current folder) as a link reads it\n"
       "and reports each rule or setting that does not do what it seems to, as\n"
       "FILE(LINE): warning QM1001: text (error: the link fails). Where there is no\n"
       "such file, it names the files beside it meant to be it (Quillmere.inf.txt).\n"
       "With a linker command line, taken as preview takes it, it also says where a\n"
       "link with that line looks for Quillmere.inf, which file it uses and which\n"
       "ones there it never reads, each rule that matches nothing in the line, and\n"
       "each file of /DEF:, /OUT:, /IMPLIB: or /PDB: that fails the link.\n"
       "  --json                one JSON object per finding, one a line, and nothing else\n"
       "  --warnings-as-errors  exit 1 on a warning too\n"
       "Exit codes: 0 no error (warnings alone included), 1 an error (with\n"
       "--warnings-as-errors, any finding), 2 a wrong call or a file that cannot be\n"
       "read.\n",
       ReadCheck},
      {ToolVerb::kInstall,
       "install",
       {},
       false,
       "install [DIR]\n",
       "Puts Quillmere in front of the real linker of a folder.",
       "Moves the real linker DIR\\LINK.EXE aside as DIR\\LINK0.EXE and puts the\n"
       "Quillmere.exe beside this tool in its place; over another version or build of\n"
       "Quillmere it puts this one in its place. It finishes what an interrupted\n"
       "install or uninstall left. Without DIR it takes the folder that Visual Basic's\n"
       "setup recorded in the registry, and says so.\n"
       "Exit codes: 0 installed (or installed already), 1 refused or failed with\n"
       "nothing changed, 2 a wrong call or no folder.\n",
       [](const Words& w) { return ReadFolderVerb(ToolVerb::kInstall, w); }},
      {ToolVerb::kUninstall,
       "uninstall",
       {},
       false,
       "uninstall [DIR]\n",
       "Puts the real linker back and removes Quillmere.",
       "Puts the real linker back as DIR\\LINK.EXE and removes Quillmere. Where\n"
       "Quillmere is not installed, it says so and changes nothing. Without DIR it\n"
       "takes the folder as status does.\n"
       "Exit codes: 0 removed (or not installed), 1 refused or failed with nothing\n"
       "changed, 2 a wrong call or no folder.\n",
       [](const Words& w) { return ReadFolderVerb(ToolVerb::kUninstall, w); }},
      {ToolVerb::kStatus,
       "status",
       {},
       false,
       "status [DIR]\n",
       "What is installed in a folder, and whether links there work.",
       "Says what LINK.EXE and LINK0.EXE in DIR are (32- or 64-bit), whether Quillmere\n"
       "is installed and links there work, what to run when they do not, whether a\n"
       "Quillmere.inf lies beside it, and whether links keep their record for this\n"
       "user. Without DIR it takes the folder where Quillmere\n"
       "is installed (see 'QuillmereTool help'), or else the one Visual Basic's setup\n"
       "recorded, and says which.\n"
       "Exit codes: 0 links in DIR work, 1 they fail, 2 a wrong call or no folder.\n",
       [](const Words& w) { return ReadFolderVerb(ToolVerb::kStatus, w); }},
      {ToolVerb::kLast,
       "last",
       {{"--json", nullptr}, {"--clear", nullptr}},
       false,
       "last [N] [--json] | last --clear\n",
       "The last links, as Quillmere recorded them.",
       "Shows the last link (or the last N, newest first) as Quillmere recorded it:\n"
       "when, where, the Quillmere.inf used and where it was looked for, what each\n"
       "rule changed, the line the linker received and the outcome.\n"
       "  N        how many links (default: 1)\n"
       "  --json   one JSON object per link, one a line\n"
       "  --clear  empties the record\n"
       "Exit codes: 0 done (also when no link is recorded), 1 what is shown may not\n"
       "be the last link (a newer record cannot be read, or links are not recorded\n"
       "now; it says why) or a record cannot be removed, 2 a wrong call.\n",
       ReadLast},
      {ToolVerb::kExports,
       "exports",
       {{"--last", nullptr}, {"--def", nullptr}, {"--json", nullptr}},
       false,
       "exports [--def | --json] --last | FILE.OBJ ...\n",
       "The functions object files define, by the names [Exports] takes.",
       "Lists the functions that the object files of the last link (--last: those of\n"
       "the line the linker received, from the folder it ran in) or the files named\n"
       "define for others to use: the name a caller writes (in a Declare, or an entry\n"
       "of [Exports]), the object's own name, the bytes of arguments when the name\n"
       "tells them, and the object file. Libraries are passed over, and a file that is\n"
       "no object is named and skipped.\n"
       "  --last  the object files of the last link\n"
       "  --def   a .def file that exports every function listed, by its name\n"
       "  --json  one JSON object per function, one a line\n"
       "Exit codes: 0 done, 1 a file named is no object or cannot be read (the others\n"
       "are listed), or no link is recorded, 2 a wrong call.\n",
       ReadExportsCall},
      {ToolVerb::kPathAdd,
       "path",
       {},
       false,
       "path add|remove DIR\n",
       "Puts a folder on the system's PATH, or takes it off.",
       "Puts the folder DIR on the system's PATH, so that command prompts opened\n"
       "afterwards find QuillmereTool there, or takes that entry off it again, leaving\n"
       "the rest of the PATH as it was (the setup does both).\n"
       "Exit codes: 0 done (or nothing to do), 1 failed with nothing changed, 2 a wrong\n"
       "call or no folder.\n",
       ReadPath},
  };
  return commands;
}

const CommandRow* CommandNamed(const std::string& lower) {
  for (const CommandRow& c : Commands()) {
    if (lower == c.name) return &c;
  }
  return nullptr;
}

const CommandRow* CommandOf(ToolVerb verb) {
  for (const CommandRow& c : Commands()) {
    if (verb == c.verb) return &c;
  }
  return nullptr;
}

std::string DidYouMean(const CodePage& cp, const std::string& typed,
                       const std::vector<std::string>& known) {
  const std::string nearest = Nearest(cp, typed, known);
  return nearest.empty() ? "" : "; did you mean '" + nearest + "'?";
}

ToolCall UnknownCommand(const CodePage& cp, const std::string& typed) {
  std::vector<std::string> names{"help"};
  for (const CommandRow& c : Commands()) names.push_back(c.name);
  return Bad("unknown command '" + typed + "'" + DidYouMean(cp, typed, names));
}

// An argument that is meant as an option: --NAME, or a Windows switch (/v).
bool LooksLikeOption(const std::string& a) {
  return a.size() > 1 && (a[0] == '/' || (a[0] == '-' && (a[1] < '0' || a[1] > '9')));
}

std::string UnknownOption(const CodePage& cp, const CommandRow& c, const std::string& typed) {
  const std::string text = std::string(c.name) + ": unknown option '" + typed + "'";
  if (c.options.empty()) return text + "; " + c.name + " takes no options";
  // Compared without their dashes or slash, so that /last finds --last.
  std::vector<std::string> bare;
  for (const OptionRow& o : c.options) bare.push_back(std::string(o.name).substr(2));
  const std::string nearest = Nearest(cp, typed.substr(typed.find_first_not_of("-/")), bare);
  return text + (nearest.empty() ? "" : "; did you mean '--" + nearest + "'?");
}

// Reads the options and operands of command `c` from `args` (the command
// first) into `w`; what is wrong with them, or empty.
std::string ReadWords(const CodePage& cp, const CommandRow& c, const std::vector<std::string>& args,
                      Words& w) {
  w.command = c.name;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (!LooksLikeOption(a)) {
      w.operands.push_back(a);
      continue;
    }
    const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    const std::string name = Lower(a.substr(0, equals));
    const auto option = std::find_if(c.options.begin(), c.options.end(),
                                     [&](const OptionRow& o) { return name == o.name; });
    if (option == c.options.end()) return UnknownOption(cp, c, a.substr(0, equals));
    if (w.Has(option->name)) return w.command + ": " + option->name + " is given twice";
    std::string value;
    if (option->value == nullptr) {
      if (equals != std::string::npos) return w.command + ": " + option->name + " takes no value";
    } else if (equals != std::string::npos) {
      value = a.substr(equals + 1);
    } else if (k + 1 < args.size() && !LooksLikeOption(args[k + 1])) {
      value = args[++k];
    }
    if (option->value != nullptr && value.empty())
      return w.command + ": " + option->name + " needs a value: " + option->name + " " +
             option->value;
    w.options.emplace_back(&*option, std::move(value));
  }
  if (w.hasLine && !c.takesLine) return w.command + ": takes no linker command line";
  return {};
}

// "Usage: QuillmereTool ..." for each usage line of `c`; `first` false: the
// lines follow others.
std::string UsageLines(const CommandRow& c, bool first) {
  std::string out;
  for (std::string_view lines = c.usage; !lines.empty(); first = false) {
    const size_t end = lines.find('\n') + 1;
    out += first ? "Usage: QuillmereTool " : "       QuillmereTool ";
    out += lines.substr(0, end);
    lines.remove_prefix(end);
  }
  return out;
}

std::string AllUsage() {
  std::string out;
  for (const CommandRow& c : Commands()) out += UsageLines(c, out.empty());
  return out + "       QuillmereTool help [COMMAND] | /version\n";
}

}  // namespace

std::vector<ArgumentSpan> SplitArguments(const CodePage& cp, std::string_view line) {
  std::vector<ArgumentSpan> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return args;
    args.push_back(ReadArgument(cp, line, i));
  }
}

ToolCall ParseToolCall(const CodePage& cp, std::string_view tail) {
  // The tool's own arguments end at the first unquoted "--"; what follows the
  // one blank behind it is the linker's, untouched.
  std::vector<std::string> args;
  Words words;
  for (const ArgumentSpan& a : ToolArguments(cp, tail)) {
    if (a.raw == "--") {
      words.hasLine = true;
      const size_t end = static_cast<size_t>(a.raw.data() - tail.data()) + a.raw.size();
      if (end < tail.size()) words.line = std::string(tail.substr(end + 1));
      break;
    }
    args.push_back(a.text);
  }
  if (args.empty()) return Bad("no command given");
  const std::string first = Lower(args[0]);
  if (IsHelp(first) || first == "help") {
    if (args.size() == 1 && !words.hasLine) return Help(ToolVerb::kBad);
    const CommandRow* about = args.size() == 2 ? CommandNamed(Lower(args[1])) : nullptr;
    if (about && !words.hasLine) return Help(about->verb);
    if (args.size() == 2 && !about) return UnknownCommand(cp, args[1]);
    return Bad("help: name one command, such as 'QuillmereTool help check'");
  }
  if (IsVersion(first)) {
    if (args.size() == 1 && !words.hasLine) return Only(ToolVerb::kVersion);
    return Bad(args[0] + " takes nothing else");
  }
  const CommandRow* command = CommandNamed(first);
  if (!command) return UnknownCommand(cp, args[0]);
  for (size_t k = 1; k < args.size(); ++k) {
    if (IsHelp(args[k])) return Help(command->verb);
  }
  if (std::string error = ReadWords(cp, *command, args, words); !error.empty())
    return Bad(std::move(error), command->verb);
  return command->read(words);
}

std::string WrongCallHelp(ToolVerb verb) {
  if (const CommandRow* c = CommandOf(verb))
    return UsageLines(*c, true) + "Try 'QuillmereTool help " + c->name + "' for more.\n";
  return AllUsage() + "Try 'QuillmereTool help' for more.\n";
}

std::string ToolHelp(ToolVerb verb) {
  if (const CommandRow* c = CommandOf(verb)) return UsageLines(*c, true) + "\n" + c->help;
  std::string out = AllUsage() + "\nCommands (in any case):\n";
  for (const CommandRow& c : Commands()) {
    out += "  " + std::string(c.name) + std::string(11 - std::string_view(c.name).size(), ' ') +
           c.summary + "\n";
  }
  return out +
         "  help COMMAND (or COMMAND /?, COMMAND --help)  The help of one command.\n"
         "  /version, --version                           The version.\n"
         "\n" +
         kFolderHelp +
         "\nExit codes: 0 done, 1 refused or failed (nothing changed), 2 a wrong call.\n"
         "status: 0 when links in DIR work, 1 when they fail. check: 0 no findings,\n"
         "1 findings, 2 a wrong call or a file that cannot be read.\n";
}

}  // namespace quillmere
