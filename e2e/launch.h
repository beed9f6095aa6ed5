// Starting a program with a byte-exact command line, as the development
// environment starts its linker: the quoted program path, a blank, the tail.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

// Runs `application` with `tail` in the folder `dir`, waits for it and gives
// its full exit code. A program that cannot be started ends the caller.
DWORD RunAndWait(const std::string& application, const std::string& tail, const std::string& dir);

}  // namespace e2e
