// Starting a program with a byte-exact command line, as the development
// environment starts its linker: the quoted program path, a blank, the tail.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace e2e {

// What the program started is given as its standard output and error.
enum class Output {
  kDiscarded,  // the NUL device: what it and its linker print goes nowhere
  kInherited,  // this program's own, where what they print is read
};

// Calls `start`, a CreateProcess, and again when Wine fails it with an
// internal error (seen while many test programs start at the same moment),
// three times at most: 0 once it started, else the system's code of the
// last failure.
uint32_t StartRetrying(const std::function<bool()>& start);

// Runs `application` with `tail` in the folder `dir`, waits for it and gives
// its full exit code. A program that cannot be started ends the caller.
DWORD RunAndWait(const std::string& application, const std::string& tail, const std::string& dir,
                 Output output = Output::kDiscarded);

}  // namespace e2e
