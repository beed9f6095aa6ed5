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

bool IsHelp(const std::string& a) { return a == "--help" || a == "-h" || a == "/?"; }

ToolCall Bad(std::string error) {
  ToolCall call;
  call.error = std::move(error);
  return call;
}

// preview [--linker-dir DIR] -- LINE
ToolCall ParsePreview(const std::vector<std::string>& args, bool hasLine, std::string line) {
  ToolCall call;
  call.verb = ToolVerb::kPreview;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--linker-dir" && k + 1 < args.size()) {
      call.linkerDir = args[++k];
    } else if (a.rfind("--linker-dir=", 0) == 0) {
      call.linkerDir = a.substr(13);
    } else {
      return Bad("preview: unexpected argument '" + a + "'");
    }
  }
  if (call.linkerDir.empty() && args.size() > 1) return Bad("preview: --linker-dir needs a folder");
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
  for (const ArgumentSpan& a : SplitArguments(cp, tail)) {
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
    if (IsHelp(a)) return ToolCall{ToolVerb::kHelp, {}, {}, {}, {}};
  }
  const std::string& verb = args[0];
  if (verb == "--version" && args.size() == 1 && !hasLine) {
    return ToolCall{ToolVerb::kVersion, {}, {}, {}, {}};
  }
  if (verb == "preview") return ParsePreview(args, hasLine, std::move(line));
  if (verb == "install") return ParseFolderVerb(ToolVerb::kInstall, args, hasLine);
  if (verb == "uninstall") return ParseFolderVerb(ToolVerb::kUninstall, args, hasLine);
  if (verb == "status") return ParseFolderVerb(ToolVerb::kStatus, args, hasLine);
  return Bad("unknown command '" + verb + "'");
}

}  // namespace quillmere
