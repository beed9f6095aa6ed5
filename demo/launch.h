// Starting a program with a byte-exact command line, as the development
// environment starts its linker: the quoted program path, a blank, the tail.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs `application` with `tail` in the folder `dir`, waits for it and gives
// its full exit code. A program that cannot be started ends the caller.
inline DWORD RunAndWait(const std::string& application, const std::string& tail,
                        const std::string& dir) {
  std::string line = "\"" + application + "\" " + tail;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.c_str(), &si, &pi)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", application.c_str(), GetLastError());
    std::exit(1);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}
