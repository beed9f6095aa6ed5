#include "tool/tool_command_line.h"

#include <charconv>
#include <cstddef>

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

ToolCall Only(ToolVerb verb) {
  ToolCall call;
  call.verb = verb;
  return call;
}

ToolCall Bad(std::string error) {
  ToolCall call;
  call.error = std::move(error);
  return call;
}

// --NAME VALUE or --NAME=VALUE at `k`, the name in any case; false when
// args[k] is not that option.
bool OptionValue(const std::vector<std::string>& args, size_t& k, const std::string& name,
                 std::string& value) {
  const std::string lower = Lower(args[k]);
  if (lower == name && k + 1 < args.size()) {
    value = args[++k];
    return true;
  }
  if (lower.rfind(name + "=", 0) != 0) return false;
  value = args[k].substr(name.size() + 1);
  return true;
}

// preview [--linker-dir DIR] (-- LINE | --last | --line-file FILE)
ToolCall ParsePreview(const std::vector<std::string>& args, bool hasLine, std::string line) {
  ToolCall call;
  call.verb = ToolVerb::kPreview;
  bool linkerDirGiven = false, lineFileGiven = false;
  for (size_t k = 1; k < args.size(); ++k) {
    if (OptionValue(args, k, "--linker-dir", call.linkerDir)) {
      linkerDirGiven = true;
    } else if (OptionValue(args, k, "--line-file", call.lineFile)) {
      lineFileGiven = true;
    } else if (Lower(args[k]) == "--last") {
      call.fromLast = true;
    } else {
      return Bad("preview: unexpected argument '" + args[k] + "'");
    }
  }
  if (linkerDirGiven && call.linkerDir.empty()) return Bad("preview: --linker-dir needs a folder");
  if (lineFileGiven && call.lineFile.empty()) return Bad("preview: --line-file needs a file");
  const int sources = int{hasLine} + int{call.fromLast} + int{lineFileGiven};
  if (sources == 0) return Bad("preview: put -- before the linker command line");
  if (sources > 1) return Bad("preview: take the line from one of --, --last and --line-file");
  call.linkerLine = std::move(line);
  return call;
}

// check [--json] [--warnings-as-errors] [FILE | [--linker-dir DIR] (-- LINE | --last |
// --line-file FILE)]
ToolCall ParseCheck(const std::vector<std::string>& args, bool hasLine, std::string line) {
  ToolCall call;
  call.verb = ToolVerb::kCheck;
  bool linkerDirGiven = false, lineFileGiven = false;
  std::vector<std::string> files;
  for (size_t k = 1; k < args.size(); ++k) {
    if (OptionValue(args, k, "--linker-dir", call.linkerDir)) {
      linkerDirGiven = true;
    } else if (OptionValue(args, k, "--line-file", call.lineFile)) {
      lineFileGiven = true;
    } else if (Lower(args[k]) == "--last") {
      call.fromLast = true;
    } else if (Lower(args[k]) == "--json") {
      call.json = true;
    } else if (Lower(args[k]) == "--warnings-as-errors") {
      call.warningsAsErrors = true;
    } else if (args[k].rfind("--", 0) == 0) {
      return Bad("check: unexpected argument '" + args[k] + "'");
    } else {
      files.push_back(args[k]);
    }
  }
  if (linkerDirGiven && call.linkerDir.empty()) return Bad("check: --linker-dir needs a folder");
  if (lineFileGiven && call.lineFile.empty()) return Bad("check: --line-file needs a file");
  const size_t sources =
      files.size() + size_t{hasLine} + size_t{call.fromLast} + size_t{lineFileGiven};
  if (sources > 1) return Bad("check: give one of FILE, -- LINE, --last and --line-file");
  if (linkerDirGiven && !files.empty())
    return Bad("check: --linker-dir goes with -- LINE, --last or --line-file");
  call.checkInput = sources == files.size() ? CheckInput::kFile : CheckInput::kLine;
  if (!files.empty()) call.file = files[0];
  call.linkerLine = std::move(line);
  return call;
}

// last [N] [--json] | last --clear
ToolCall ParseLast(const std::vector<std::string>& args, bool hasLine) {
  if (hasLine) return Bad("last: takes no linker command line");
  ToolCall call;
  call.verb = ToolVerb::kLast;
  bool counted = false;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string a = Lower(args[k]);
    size_t number = 0;
    const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), number);
    const bool isCount = error == std::errc() && end == a.data() + a.size() && number > 0;
    if (a == "--json") {
      call.json = true;
    } else if (a == "--clear") {
      call.clear = true;
    } else if (!counted && isCount) {
      call.count = number;
      counted = true;
    } else {
      return Bad("last: unexpected argument '" + args[k] +
                 "' (a number of links, --json or --clear)");
    }
  }
  if (call.clear && args.size() > 2) return Bad("last: --clear takes nothing else");
  return call;
}

ToolCall ParseFolderVerb(ToolVerb verb, const std::vector<std::string>& args, bool hasLine) {
  if (hasLine) return Bad(args[0] + ": takes no linker command line");
  if (args.size() > 2 || (args.size() == 2 && args[1].empty())) {
    return Bad(args[0] + ": name one folder, or none for the one the registry names");
  }
  ToolCall call;
  call.verb = verb;
  if (args.size() == 2) call.dir = args[1];
  return call;
}

// path add DIR, path remove DIR.
ToolCall ParsePath(const std::vector<std::string>& args, bool hasLine) {
  if (hasLine) return Bad("path: takes no linker command line");
  const std::string action = args.size() > 1 ? Lower(args[1]) : std::string();
  if (args.size() != 3 || (action != "add" && action != "remove") || args[2].empty())
    return Bad("path: say add or remove, and the folder");
  ToolCall call;
  call.verb = action == "add" ? ToolVerb::kPathAdd : ToolVerb::kPathRemove;
  call.dir = args[2];
  return call;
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
  bool hasLine = false;
  std::string line;
  for (const ArgumentSpan& a : ToolArguments(cp, tail)) {
    if (a.raw == "--") {
      hasLine = true;
      const size_t end = static_cast<size_t>(a.raw.data() - tail.data()) + a.raw.size();
      if (end < tail.size()) line = std::string(tail.substr(end + 1));
      break;
    }
    args.push_back(a.text);
  }
  if (args.empty()) return Bad("no command given");
  for (const std::string& a : args) {
    if (IsHelp(a)) return Only(ToolVerb::kHelp);
  }
  const std::string verb = Lower(args[0]);
  if (verb == "help" && args.size() == 1 && !hasLine) return Only(ToolVerb::kHelp);
  if (IsVersion(verb) && args.size() == 1 && !hasLine) {
    return Only(ToolVerb::kVersion);
  }
  if (verb == "preview") return ParsePreview(args, hasLine, std::move(line));
  if (verb == "check") return ParseCheck(args, hasLine, std::move(line));
  if (verb == "install") return ParseFolderVerb(ToolVerb::kInstall, args, hasLine);
  if (verb == "uninstall") return ParseFolderVerb(ToolVerb::kUninstall, args, hasLine);
  if (verb == "status") return ParseFolderVerb(ToolVerb::kStatus, args, hasLine);
  if (verb == "last") return ParseLast(args, hasLine);
  if (verb == "path") return ParsePath(args, hasLine);
  return Bad("unknown command '" + args[0] + "'");
}

}  // namespace quillmere
