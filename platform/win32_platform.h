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

// `text` with its %NAME% references expanded by the system, as
// Processes::ExpandEnvironment gives it; as it was when that fails.
std::string ExpandEnvironmentText(const std::string& text);

// The program at `path` loaded as data (it is never run): its version
// resource, read without the system's version library, and its word size,
// with `info` marked as a readable file. False, changing nothing, when it
// cannot be loaded so (not a program, or not readable).
bool ReadProgramVersion(const std::string& path, VersionInfo& info);

// The arguments a C runtime reads from a whole command line, program name
// first, as CommandLineToArgvW splits it (empty when it fails).
std::vector<std::string> CRuntimeArguments(const std::string& commandLine);

// The arguments a C runtime reads from a command-line tail: those behind a
// plain program name, whose own rules are thereby kept out of play.
std::vector<std::string> CRuntimeTailArguments(const std::string& tail);

}  // namespace quillmere
