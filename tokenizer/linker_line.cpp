#include "tokenizer/linker_line.h"

#include <algorithm>
#include <array>

#include "platform/errors.h"
#include "platform/text.h"

namespace quillmere {
namespace {

// Response files that name response files, as deep as this; deeper, one of
// them names itself (or one before it).
constexpr int kMaxDepth = 16;
constexpr uint32_t kWin32InvalidData = 13;

bool Separates(char c, bool lineEnds) {
  return IsBlank(c) || (lineEnds && (c == '\r' || c == '\n'));
}

// The backslashes at `i` and a quote behind them, as a C runtime reads them
// inside an argument: 2n backslashes before a quote give n and the quote
// toggles quoting, 2n+1 give n and a literal quote, "" inside quotes gives
// one quote. Backslashes before anything else are plain.
void ReadBackslashesAndQuote(std::string_view line, size_t& i, std::string& text, bool& quoted) {
  size_t slashes = 0;
  while (i < line.size() && line[i] == '\\') ++slashes, ++i;
  if (i == line.size() || line[i] != '"') {
    text.append(slashes, '\\');
    return;
  }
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
}

ArgumentSpan ReadArgument(const CodePage& cp, std::string_view line, size_t& i, bool lineEnds) {
  const size_t start = i;
  std::string text;
  bool quoted = false;
  while (i < line.size() && (quoted || !Separates(line[i], lineEnds))) {
    if (line[i] == '\\' || line[i] == '"') {
      ReadBackslashesAndQuote(line, i, text, quoted);
      continue;
    }
    const size_t length = cp.CharLength(line, i);
    text += line.substr(i, length);
    i += length;
  }
  return {text, line.substr(start, i - start)};
}

struct FileOptionRow {
  const char* name;
  FileUse use;
};

// The options whose value is a file the linker reads or writes.
constexpr std::array<FileOptionRow, 5> kFileOptions = {{{"OUT", FileUse::kWritten},
                                                        {"IMPLIB", FileUse::kWritten},
                                                        {"PDB", FileUse::kWritten},
                                                        {"MAP", FileUse::kWritten},
                                                        {"DEF", FileUse::kRead}}};

// The system's message for `code`, without its line end.
std::string MessageOf(Locale& locale, uint32_t code) {
  std::string message = locale.SystemMessage(code);
  message = message.substr(0, message.find('\0'));
  while (!message.empty() && (Separates(message.back(), true))) message.pop_back();
  return message.empty() ? "system error " + std::to_string(code) : message;
}

}  // namespace

std::vector<ArgumentSpan> SplitArguments(const CodePage& cp, std::string_view line, bool lineEnds) {
  std::vector<ArgumentSpan> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && Separates(line[i], lineEnds)) ++i;
    if (i == line.size()) return args;
    args.push_back(ReadArgument(cp, line, i, lineEnds));
  }
}

std::optional<LinkerOption> LinkerOptionOf(const CodePage& cp, std::string_view argument) {
  if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return std::nullopt;
  const size_t colon = argument.find(':');
  if (colon == 1) return std::nullopt;
  LinkerOption option{cp.Upper(argument.substr(1, colon - 1)), std::nullopt};
  if (colon != std::string_view::npos) option.value = std::string(argument.substr(colon + 1));
  return option;
}

FileUse FileUseOf(const CodePage& cp, std::string_view optionName) {
  const std::string upper = cp.Upper(optionName);
  for (const FileOptionRow& row : kFileOptions) {
    if (upper == row.name) return row.use;
  }
  return FileUse::kNone;
}

std::string ResponseFileText(Locale& locale, std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return locale.Utf8ToAnsi(std::string(bytes.substr(3)));
  if (bytes.substr(0, 2) == "\xFF\xFE") return locale.Utf8ToAnsi(Utf16ToUtf8(bytes.substr(2)));
  return std::string(bytes);
}

LinkerLine::LinkerLine(FileSystem& files, Places& places, Locale& locale, std::string_view line)
    : files_(files), places_(places), locale_(locale), cp_(locale.AnsiCodePage()) {
  Read(line, false, 0);
}

void LinkerLine::Read(std::string_view text, bool lineEnds, int depth) {
  for (ArgumentSpan& a : SplitArguments(cp_, text, lineEnds)) {
    if (unread_) return;
    if (!a.text.empty() && a.text[0] == '@') {
      ReadResponseFile(a.text.substr(1), depth + 1);
    } else {
      arguments_.push_back(std::move(a.text));
    }
  }
}

void LinkerLine::ReadResponseFile(const std::string& name, int depth) {
  if (depth > kMaxDepth) {
    unread_ = UnreadFile{name, kWin32InvalidData,
                         "response files name response files there more than " +
                             std::to_string(kMaxDepth) + " deep: one names itself"};
    return;
  }
  const Result<std::string> full = places_.FullPathName(name);
  const FileContent content = files_.ReadWholeFile(full.ok ? full.value : name);
  if (!content.result.ok) {
    const uint32_t code = content.result.error != 0 ? content.result.error : kWin32FileNotFound;
    unread_ = UnreadFile{name, code, MessageOf(locale_, code)};
    return;
  }
  Read(ResponseFileText(locale_, content.bytes), true, depth);
}

std::optional<LinkerOption> LinkerLine::Last(std::string_view upperName) const {
  for (auto it = arguments_.rbegin(); it != arguments_.rend(); ++it) {
    std::optional<LinkerOption> option = LinkerOptionOf(cp_, *it);
    if (option && option->name == upperName) return option;
  }
  return std::nullopt;
}

FixedOption LinkerLine::Fixed() const {
  for (auto it = arguments_.rbegin(); it != arguments_.rend(); ++it) {
    const std::optional<LinkerOption> option = LinkerOptionOf(cp_, *it);
    if (!option || option->name != "FIXED") continue;
    const bool no = option->value && cp_.Upper(*option->value) == "NO";
    return {no ? Relocations::kKept : Relocations::kStripped, *it};
  }
  return {};
}

}  // namespace quillmere
