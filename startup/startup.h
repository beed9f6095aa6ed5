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

// Runs the configuration step on `sCmdLine`; false when the user cancelled.
bool RunConfigurationStep(Globals& g, Platform& os, std::string& sCmdLine);

// One whole run; returns the exit code the process ends with.
uint32_t Main(Globals& g, Platform& os);

}  // namespace quillmere
