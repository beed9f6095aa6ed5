// The start-up sequence and the configuration step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "startup/globals.h"

namespace quillmere {

// The arguments part of a full command line: without the program's own name
// and the blanks that follow it, quotes and spacing otherwise untouched.
std::string_view CommandLineTail(std::string_view fullCommandLine);

// What each of the five rewriting passes returned, in the order they run.
struct PassResults {
  bool replaceObjects = false;
  bool replaceOptions = false;
  bool removeEntries = false;
  bool insertEntries = false;
  bool appendEntries = false;

  bool Any() const {
    return replaceObjects || replaceOptions || removeEntries || insertEntries || appendEntries;
  }
};

// The start of a run: the default linker beside the executable, the token
// list of the received command line and the default time limit. Returns the
// command line as received.
std::string PrepareRun(Globals& g, Platform& os);

// Runs the configuration step on `sCmdLine`; false when the user cancelled.
// `results`, when given, receives what the passes returned (all False when
// no configuration file was found or the user cancelled before them).
bool RunConfigurationStep(Globals& g, Platform& os, std::string& sCmdLine,
                          PassResults* results = nullptr);

// One whole run; returns the exit code the process ends with.
uint32_t Main(Globals& g, Platform& os);

}  // namespace quillmere
