#include "config/settings.h"

#include <utility>

namespace quillmere {
namespace {

constexpr const char* kOptions = "Options";

// The expansion is taken whole: a path that grows beyond the system buffer
// would otherwise be cut and name the wrong program.
std::string ReadLinker(Platform& os, const ConfigFile& file, const std::string& defaultLinker) {
  return TrimAtNul(os.ExpandEnvironment(file.ReadString(kOptions, "Linker", defaultLinker)));
}

int32_t ReadLinkerTimeout(const ConfigFile& file) {
  int32_t timeout = kDefaultLinkerTimeout;
  ParseWholeNumber(file.ReadString(kOptions, "LinkerTimeout", ""), timeout);
  return timeout;
}

std::string ReadOutFile(const ConfigFile& file) {
  return file.Place(file.ReadString(kOptions, "OutFile", "Link.log"));
}

std::vector<std::string> ReadAfterLink(const ConfigFile& file) {
  std::vector<std::string> commands;
  for (int64_t n = 1;; ++n) {
    std::string command = file.ReadString(kAfterLinkSection, std::to_string(n), "");
    if (command.empty()) return commands;
    commands.push_back(std::move(command));
  }
}

}  // namespace

Settings DefaultSettings(const std::string& defaultLinker) {
  Settings settings;
  settings.linker = defaultLinker;
  return settings;
}

Settings ReadSettings(Platform& os, const ConfigFile& file, const std::string& defaultLinker) {
  Settings settings;
  settings.linker = ReadLinker(os, file, defaultLinker);
  settings.verbose = file.ReadBool(kOptions, "Verbose", false);
  settings.showCmd = file.ReadBool(kOptions, "ShowCmd", false);
  settings.redirect = file.ReadBool(kOptions, "Redirect", true);
  settings.linkerTimeout = ReadLinkerTimeout(file);
  settings.outFile = ReadOutFile(file);
  settings.afterLink = ReadAfterLink(file);
  return settings;
}

}  // namespace quillmere
