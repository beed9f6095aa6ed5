#include "tool/tool_command_line.h"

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

// --linker-dir DIR or --linker-dir=DIR at `k`; false when `args[k]` is neither.
bool ReadLinkerDir(const std::vector<std::string>& args, size_t& k, ToolCall& call) {
  const std::string lower = Lower(args[k]);
  if (lower == "--linker-dir" && k + 1 < args.size()) {
    call.linkerDir = args[++k];
  } else if (lower.rfind("--linker-dir=", 0) == 0) {
    call.linkerDir = args[k].substr(13);
  } else {
    return false;
  }
  if (call.linkerDir.empty()) call.error = "--linker-dir needs a folder";
  return true;
}

// preview [--linker-dir DIR] -- LINE
ToolCall ParsePreview(const std::vector<std::string>& args, bool hasLine, std::string line) {
  ToolCall call;
  call.verb = ToolVerb::kPreview;
  for (size_t k = 1; k < args.size(); ++k) {
    if (!ReadLinkerDir(args, k, call)) return Bad("preview: unexpected argument '" + args[k] + "'");
  }
  if (!call.error.empty() || (call.linkerDir.empty() && args.size() > 1))
    return Bad("preview: --linker-dir needs a folder");
  if (!hasLine) return Bad("preview: put -- before the linker command line");
  call.linkerLine = std::move(line);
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
  if (verb == "install") return ParseFolderVerb(ToolVerb::kInstall, args, hasLine);
  if (verb == "uninstall") return ParseFolderVerb(ToolVerb::kUninstall, args, hasLine);
  if (verb == "status") return ParseFolderVerb(ToolVerb::kStatus, args, hasLine);
  return Bad("unknown command '" + args[0] + "'");
}

}  // namespace quillmere
