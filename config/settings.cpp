#include "config/settings.h"

namespace quillmere {
namespace {

constexpr const char* kOptions = "Options";

// The expansion is taken whole: a path that grows beyond the system buffer
// would otherwise be cut and name the wrong program.
std::string ReadLinker(Platform& os, const ConfigFile& file, const std::string& defaultLinker) {
  return TrimAtNul(os.ExpandEnvironment(file.ReadString(kOptions, "Linker", defaultLinker)));
}

std::string ReadOutFile(const ConfigFile& file) {
  return file.Place(file.ReadString(kOptions, "OutFile", "Link.log"));
}

}  // namespace

int32_t ReadLinkerTimeout(const ConfigFile& file) {
  int32_t timeout = kDefaultLinkerTimeout;
  ParseWholeNumber(file.ReadString(kOptions, "LinkerTimeout", ""), timeout);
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
  settings.verbose = file.ReadBool(kOptions, "Verbose", false);
  settings.showCmd = file.ReadBool(kOptions, "ShowCmd", false);
  settings.redirect = file.ReadBool(kOptions, "Redirect", true);
  settings.linkerTimeout = ReadLinkerTimeout(file);
  settings.outFile = ReadOutFile(file);
  return settings;
}

}  // namespace quillmere
