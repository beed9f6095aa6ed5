#include "config/settings.h"

#include <algorithm>
#include <utility>

#include "platform/text.h"

namespace quillmere {
namespace {

std::string Read(const ConfigFile& file, Key key, const std::string& fallback) {
  return file.ReadString(SectionOf(key), NameOf(key), fallback);
}

int LineOf(const ConfigFile& file, Key key) {
  return file.LineOf(SectionOf(key), NameOf(key)).value_or(0);
}

bool ReadFlag(const ConfigFile& file, Key key) {
  // Any fallback but "0" counts as on, an empty one too.
  return file.ReadBool(SectionOf(key), NameOf(key), FallbackOf(key) != "0");
}

// The expansion is taken whole: a path that grows beyond the system buffer
// would otherwise be cut and name the wrong program.
std::string ReadLinker(Platform& os, const ConfigFile& file, const std::string& defaultLinker) {
  return TrimAtNul(os.processes.ExpandEnvironment(Read(file, Key::kLinker, defaultLinker)));
}

std::string ReadOutFile(const ConfigFile& file) {
  return file.Place(Read(file, Key::kOutFile, FallbackOf(Key::kOutFile)));
}

std::vector<AfterLinkEntry> ReadAfterLink(const ConfigFile& file) {
  const std::string section = SectionOf(Key::kAfterLink);
  std::vector<AfterLinkEntry> commands;
  // The numbers must follow each other: with 1, 2 and 4 present, two commands are returned and 4
  // is never asked for.
  for (int64_t n = 1;; ++n) {
    const std::string number = std::to_string(n);
    std::string command = file.ReadString(section, number, "");
    // The fallback is empty as well, so a missing number and an empty command both end the list.
    if (command.empty()) return commands;
    commands.push_back({std::move(command), file.LineOf(section, number).value_or(0)});
  }
}

}  // namespace

ImageSettings ReadImageSettings(Platform& os, const ConfigFile& file) {
  ImageSettings image;
  for (const ImageFlag& flag : kImageFlags) image.edit.Set(flag.key, ReadFlag(file, flag.key));
  image.edit.checksum = ReadFlag(file, Key::kChecksum);
  const std::string manifest = Read(file, Key::kManifest, "");
  if (!manifest.empty()) image.manifest = file.Place(manifest);
  const std::string timestamp = Read(file, Key::kTimestamp, "");
  if (!timestamp.empty()) image.timestamp = TrimAtNul(os.processes.ExpandEnvironment(timestamp));
  image.edit.timestamp = ParseTimestamp(image.timestamp);
  image.dynamicBaseLine = LineOf(file, Key::kDynamicBase);
  image.manifestLine = LineOf(file, Key::kManifest);
  image.timestampLine = LineOf(file, Key::kTimestamp);
  return image;
}

std::optional<uint32_t> ParseTimestamp(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // UINT32_MAX, 4294967295, has ten digits. With no more than ten the sum stays below 10^10 and
  // cannot overflow 64 bits, so one range check after the loop is enough: 4294967296 passes here
  // and is refused there.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool HoldsBlankOrQuote(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return IsBlank(c) || c == '"' || c == '\''; });
}

}  // namespace

ExportEntry ParseExportEntry(std::string number, std::string text, int line) {
  ExportEntry entry;
  entry.number = std::move(number);
  entry.line = line;
  entry.text = std::move(text);
  std::string_view rest = Trim(entry.text);
  // The ordinal: "@" and a number behind a blank.
  const size_t at = rest.rfind('@');
  if (at != std::string_view::npos && at > 0 && IsBlank(rest[at - 1])) {
    const std::string_view digits = Trim(rest.substr(at + 1));
    const std::optional<uint32_t> ordinal = ParseTimestamp(digits);
    if (!ordinal || *ordinal == 0 || *ordinal > 65535 || digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      entry.problem = "its ordinal @" + std::string(digits) + " is no number from 1 to 65535";
      return entry;
    }
    entry.ordinal = static_cast<uint16_t>(*ordinal);
    rest = Trim(rest.substr(0, at));
  }
  const size_t equals = rest.find('=');
  const std::string_view name =
      Trim(equals == std::string_view::npos ? rest : rest.substr(equals + 1));
  const std::string_view exportedAs =
      equals == std::string_view::npos ? std::string_view() : Trim(rest.substr(0, equals));
  if (name.empty() || (equals != std::string_view::npos && exportedAs.empty())) {
    entry.problem = "it names no function";
  } else if (HoldsBlankOrQuote(name) || HoldsBlankOrQuote(exportedAs) ||
             name.find('=') != std::string_view::npos) {
    entry.problem = "a name holds a blank, a quote or a second =";
  }
  entry.name = std::string(name);
  entry.exportedAs = std::string(exportedAs);
  return entry;
}

std::vector<ExportEntry> ReadExports(const ConfigFile& file) {
  const std::string section = SectionOf(Key::kExports);
  std::vector<ExportEntry> entries;
  for (int64_t n = 1;; ++n) {
    const std::string number = std::to_string(n);
    std::string text = file.ReadString(section, number, "");
    if (text.empty()) return entries;
    entries.push_back(
        ParseExportEntry(number, std::move(text), file.LineOf(section, number).value_or(0)));
  }
}

std::string TimestampFault(std::string_view timestamp) {
  if (ParseTimestamp(timestamp)) return {};
  const size_t open = timestamp.find('%');
  const size_t close = open == std::string_view::npos ? open : timestamp.find('%', open + 1);
  if (close != std::string_view::npos && close > open + 1) {
    const std::string name(timestamp.substr(open + 1, close - open - 1));
    return "names the variable " + name + ", which is not set";
  }
  return "is not a number of seconds since 1970 (0 to 4294967295)";
}

int32_t ReadLinkerTimeout(const ConfigFile& file) {
  int32_t timeout = kDefaultLinkerTimeout;
  // The result is not looked at: timeout already holds the default, which stands unless
  // ParseWholeNumber writes to it.
  ParseWholeNumber(Read(file, Key::kLinkerTimeout, ""), timeout);
  return timeout;
}

Settings DefaultSettings(const std::string& defaultLinker) {
  Settings settings;
  // Taken as given, without the expansion that ReadLinker applies; the other fields keep their
  // initial values from the struct.
  settings.linker = defaultLinker;
  return settings;
}

Settings ReadSettings(Platform& os, const ConfigFile& file, const std::string& defaultLinker) {
  Settings settings;
  settings.linker = ReadLinker(os, file, defaultLinker);
  settings.verbose = ReadFlag(file, Key::kVerbose);
  settings.showCmd = ReadFlag(file, Key::kShowCmd);
  settings.redirect = ReadFlag(file, Key::kRedirect);
  settings.linkerTimeout = ReadLinkerTimeout(file);
  settings.outFile = ReadOutFile(file);
  settings.afterLink = ReadAfterLink(file);
  return settings;
}

}  // namespace quillmere
