#include "config/settings.h"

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

int32_t ReadLinkerTimeout(const ConfigFile& file) {
  int32_t timeout = kDefaultLinkerTimeout;
  ParseWholeNumber(Read(file, Key::kLinkerTimeout, ""), timeout);
  return timeout;
}

std::string ReadOutFile(const ConfigFile& file) {
  return file.Place(Read(file, Key::kOutFile, FallbackOf(Key::kOutFile)));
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
  settings.verbose = ReadFlag(file, Key::kVerbose);
  settings.showCmd = ReadFlag(file, Key::kShowCmd);
  settings.redirect = ReadFlag(file, Key::kRedirect);
  settings.linkerTimeout = ReadLinkerTimeout(file);
  settings.outFile = ReadOutFile(file);
  return settings;
}

}  // namespace quillmere
