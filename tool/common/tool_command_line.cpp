#include "tool/common/tool_command_line.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <utility>

#include "platform/nearest.h"
#include "platform/text.h"

namespace quillmere {
namespace {

std::string Lower(std::string text) {
  // ASCII letters alone are changed, whatever the locale. The result serves for comparing with the
  // names in the tables; error messages quote an unknown word as it was typed.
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
  // Starts behind the opening quote and steps by whole characters, so that a second byte is not
  // counted as a backslash. In `"C:\VB98\"` one backslash stands before the quote at position 9,
  // which is returned; with two there, the run is even and the argument is left alone.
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
  // Each round splits what is left of the tail and stops at the first argument it has to cut.
  // `from` then lies behind that cut, so every further round has less to read, and a round without
  // a cut is the last.
  for (bool cut = true; cut;) {
    cut = false;
    for (ArgumentSpan& a : SplitArguments(cp, tail.substr(from))) {
      const size_t quote = EscapedQuote(cp, a.raw);
      if (quote != std::string_view::npos) {
        // For `"C:\VB98\" -- a.obj` the whole text was read as one argument, its text C:\VB98" --
        // a.obj without the backslash that escaped the quote. The cut leaves C:\VB98 as text and
        // 10 characters as raw, so `from` becomes 10 and ` -- a.obj` is split afresh.
        a.text = a.text.substr(0, a.text.find('"'));
        a.raw = a.raw.substr(0, quote + 1);
        // Counted from the start of `tail`, not of the piece split in this round, since the raw
        // views point into the one buffer.
        from = static_cast<size_t>(a.raw.data() - tail.data()) + a.raw.size();
        cut = true;
      }
      args.push_back(std::move(a));
      // The spans behind the cut were split with the quoting in the wrong state, so they are
      // dropped and read again.
      if (cut) break;
    }
  }
  return args;
}

// Describes to the user the order that `FindLinkerFolder` keeps, so a change to one needs the same
// change in the other.
constexpr const char* kFolderHelp =
    "DIR is the folder of the environment's LINK.EXE. Without it (or --linker-dir),\n"
    "preview, check, status and uninstall take the folder where Quillmere is\n"
    "installed: the one Visual Basic's setup recorded in the registry when\n"
    "Quillmere is there, else the one Quillmere's setup installed into, else this\n"
    "tool's own folder when Quillmere is installed there; preview and check --last\n"
    "take the folder of the LINK.EXE that ran the last link. Each says which.\n";

const ToolCommand* CommandNamed(const std::string& lower) {
  for (const ToolCommand* c : ToolCommands()) {
    if (lower == c->name) return c;
  }
  return nullptr;
}

ToolRequest Wrong(std::string error, const ToolCommand* about = nullptr) {
  ToolRequest request;
  request.error = std::move(error);
  request.command = about;
  return request;
}

ToolRequest Asking(ToolRequest::Kind kind, const ToolCommand* about = nullptr) {
  ToolRequest request;
  request.kind = kind;
  request.command = about;
  return request;
}

// How far a name may be off grows with the length typed: `isntall` has 7 letters and may differ by
// 7 / 3 = 2 edits, which finds install, while `chekc` has 5, may differ by one and finds nothing,
// since two swapped letters count as two edits.
std::string DidYouMean(const CodePage& cp, const std::string& typed,
                       const std::vector<std::string>& known) {
  const std::string nearest = Nearest(cp, typed, known);
  return nearest.empty() ? "" : "; did you mean '" + nearest + "'?";
}

ToolRequest UnknownCommand(const CodePage& cp, const std::string& typed) {
  std::vector<std::string> names{"help"};
  for (const ToolCommand* c : ToolCommands()) names.push_back(c->name);
  return Wrong("unknown command '" + typed + "'" + DidYouMean(cp, typed, names));
}

// An argument that is meant as an option: --NAME, or a Windows switch (/v).
bool LooksLikeOption(const std::string& a) {
  // A dash before a digit does not make an option, so `last -3` reaches `ReadLast` and is told
  // that -3 is no number of links. A lone dash or slash is an operand too.
  return a.size() > 1 && (a[0] == '/' || (a[0] == '-' && (a[1] < '0' || a[1] > '9')));
}

std::string UnknownOption(const CodePage& cp, const ToolCommand& c, const std::string& typed) {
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
std::string ReadWords(const CodePage& cp, const ToolCommand& c,
                      const std::vector<std::string>& args, Words& w) {
  w.command = &c;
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
    if (w.Has(option->name)) return w.Name() + ": " + option->name + " is given twice";
    std::string value;
    if (option->value == nullptr) {
      if (equals != std::string::npos) return w.Name() + ": " + option->name + " takes no value";
    } else if (equals != std::string::npos) {
      value = a.substr(equals + 1);
    } else if (k + 1 < args.size() && !LooksLikeOption(args[k + 1])) {
      value = args[++k];
    }
    if (option->value != nullptr && value.empty())
      return w.Name() + ": " + option->name + " needs a value: " + option->name + " " +
             option->value;
    w.options.emplace_back(&*option, std::move(value));
  }
  if (w.hasLine && !c.takesLine) return w.Name() + ": takes no linker command line";
  return {};
}

// "Usage: QuillmereTool ..." for each usage line of `c`; `first` false: the
// lines follow others.
std::string UsageLines(const ToolCommand& c, bool first) {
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
  for (const ToolCommand* c : ToolCommands()) out += UsageLines(*c, out.empty());
  return out + "       QuillmereTool help [COMMAND] | /version\n";
}

}  // namespace

ToolRequest ParseToolCall(const CodePage& cp, std::string_view tail) {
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
  if (args.empty()) return Wrong("no command given");
  const std::string first = Lower(args[0]);
  if (IsHelp(first) || first == "help") {
    if (args.size() == 1 && !words.hasLine) return Asking(ToolRequest::kHelp);
    const ToolCommand* about = args.size() == 2 ? CommandNamed(Lower(args[1])) : nullptr;
    if (about && !words.hasLine) return Asking(ToolRequest::kHelp, about);
    if (args.size() == 2 && !about) return UnknownCommand(cp, args[1]);
    return Wrong("help: name one command, such as 'QuillmereTool help check'");
  }
  if (IsVersion(first)) {
    if (args.size() == 1 && !words.hasLine) return Asking(ToolRequest::kVersion);
    return Wrong(args[0] + " takes nothing else");
  }
  const ToolCommand* command = CommandNamed(first);
  if (!command) return UnknownCommand(cp, args[0]);
  for (size_t k = 1; k < args.size(); ++k) {
    if (IsHelp(args[k])) return Asking(ToolRequest::kHelp, command);
  }
  if (std::string error = ReadWords(cp, *command, args, words); !error.empty())
    return Wrong(std::move(error), command);
  ToolRequest request = Asking(ToolRequest::kCommand, command);
  request.words = std::move(words);
  return request;
}

std::string WrongCallHelp(const ToolCommand* c) {
  if (c) return UsageLines(*c, true) + "Try 'QuillmereTool help " + c->name + "' for more.\n";
  return AllUsage() + "Try 'QuillmereTool help' for more.\n";
}

ToolExit RefuseCall(ToolSystem& tool, const ToolCommand* command, std::string_view error) {
  ReportError(tool, error);
  tool.console.WriteError(WrongCallHelp(command));
  return ToolExit::kWrongCall;
}

std::string ToolHelp(const ToolCommand* c) {
  if (c) return UsageLines(*c, true) + "\n" + c->help;
  std::string out = AllUsage() + "\nCommands (in any case):\n";
  for (const ToolCommand* row : ToolCommands()) {
    const std::string_view name = row->name;
    out += "  " + std::string(name) + std::string(11 - name.size(), ' ') + row->summary + "\n";
  }
  return out +
         "  help COMMAND (or COMMAND /?, COMMAND --help)  The help of one command.\n"
         "  /version, --version                           The version.\n"
         "\n" +
         kFolderHelp +
         "\nExit codes: 0 done, 1 refused or failed (nothing changed), 2 a wrong call.\n"
         "status: 0 when links in DIR work, 1 when they fail. check: 0 no error\n"
         "(warnings alone included), 1 an error (with --warnings-as-errors, any\n"
         "finding), 2 a wrong call or a file that cannot be read.\n";
}

}  // namespace quillmere
