#include "config/settings.h"

#include <utility>

namespace quillmere {
namespace {

std::string Read(const ConfigFile& file, Key key, const std::string& fallback) {
  return file.ReadString(SectionOf(key), NameOf(key), fallback);
}

bool ReadFlag(const ConfigFile& file, Key key) {
  return file.ReadBool(SectionOf(key), NameOf(key), FallbackOf(key) != "0");
}

// The expansion is taken whole: a path that grows beyond the system buffer
// would otherwise be cut and name the wrong program.
std::string ReadLinker(Platform& os, const ConfigFile& file, const std::string& defaultLinker) {
  return TrimAtNul(os.ExpandEnvironment(Read(file, Key::kLinker, defaultLinker)));
}

std::string ReadOutFile(const ConfigFile& file) {
  return file.Place(Read(file, Key::kOutFile, FallbackOf(Key::kOutFile)));
}

std::vector<AfterLinkEntry> ReadAfterLink(const ConfigFile& file) {
  const std::string section = SectionOf(Key::kAfterLink);
  std::vector<AfterLinkEntry> commands;
  for (int64_t n = 1;; ++n) {
    const std::string number = std::to_string(n);
    std::string command = file.ReadString(section, number, "");
    if (command.empty()) return commands;
    commands.push_back({std::move(command), file.LineOf(section, number).value_or(0)});
  }
}

}  // namespace

int32_t ReadLinkerTimeout(const ConfigFile& file) {
  int32_t timeout = kDefaultLinkerTimeout;
  ParseWholeNumber(Read(file, Key::kLinkerTimeout, ""), timeout);
  return timeout;
}

Settings DefaultSettings(const std::string& defaultLinker) {
  Settings settings;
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
