// The settings of one link: what the section Options of Quillmere.inf makes
// of the defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "platform/platform.h"

namespace quillmere {

inline constexpr int32_t kDefaultLinkerTimeout = 60000;  // milliseconds
inline constexpr const char* kAfterLinkSection = "AfterLink";

struct Settings {
  std::string linker;  // the real linker's path
  bool verbose = false;
  bool showCmd = false;  // show the received line, and put it on the clipboard
  bool redirect = false;
  std::string outFile;  // the log; empty without a configuration file
  int32_t linkerTimeout = kDefaultLinkerTimeout;
  // The commands of [AfterLink], by their numbers 1, 2, ... (the first at
  // index 0), as written: environment references are expanded when they run.
  std::vector<std::string> afterLink;
};

// The settings without a configuration file: the default linker, no log.
Settings DefaultSettings(const std::string& defaultLinker);

// Reads Options of `file` over the defaults: Linker (environment references
// expanded), Verbose, ShowCmd, Redirect (default on), LinkerTimeout (a whole number, or
// the default) and OutFile (default "Link.log"; a name without "\" lies in the
// configuration file's directory); and the commands of [AfterLink], read from
// 1 upward up to the first number that is missing or empty.
Settings ReadSettings(Platform& os, const ConfigFile& file, const std::string& defaultLinker);

}  // namespace quillmere
