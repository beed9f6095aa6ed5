// The settings of one link: what the section Options of Quillmere.inf makes
// of the defaults.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "platform/platform.h"

namespace quillmere {

inline constexpr int32_t kDefaultLinkerTimeout = 60000;  // milliseconds

struct Settings {
  std::string linker;  // the real linker's path
  bool verbose = false;
  bool showCmd = false;  // show the received line, and put it on the clipboard
  bool redirect = false;
  std::string outFile;  // the log; empty without a configuration file
  int32_t linkerTimeout = kDefaultLinkerTimeout;
};

// The settings without a configuration file: the default linker, no log.
Settings DefaultSettings(const std::string& defaultLinker);

// LinkerTimeout of `file`: a whole number of milliseconds, or the default.
int32_t ReadLinkerTimeout(const ConfigFile& file);

// Reads Options of `file` over the defaults: Linker (environment references
// expanded), Verbose, ShowCmd, Redirect (default on), LinkerTimeout (a whole number, or
// the default) and OutFile (default "Link.log"; a name without "\" lies in the
// configuration file's directory).
Settings ReadSettings(Platform& os, const ConfigFile& file, const std::string& defaultLinker);

}  // namespace quillmere
