// The Platform over the real Win32 API (Windows builds only).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillmere {

std::unique_ptr<Platform> MakeWin32Platform();

// From now on a crash (an exception of the system that nothing handles, such
// as a stack overflow) ends the process with the exception's code, never 0,
// and with `report` followed by the code on standard error when `report` is
// set, rather than however the system's debugger would end it.
void EndWithTheCodeOnACrash(const char* report);

// The version resource of the file at `path`, loaded as data (the file is
// never run) and read without the system's version library.
VersionStrings ReadFileVersion(const std::string& path);

// The arguments a C runtime reads from a whole command line, program name
// first, as CommandLineToArgvW splits it (empty when it fails).
std::vector<std::string> CRuntimeArguments(const std::string& commandLine);

// The arguments a C runtime reads from a command-line tail: those behind a
// plain program name, whose own rules are thereby kept out of play.
std::vector<std::string> CRuntimeTailArguments(const std::string& tail);

}  // namespace quillmere
