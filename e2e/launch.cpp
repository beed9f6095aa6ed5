#include "e2e/launch.h"

#include <cstdio>
#include <cstdlib>

namespace e2e {

DWORD RunAndWait(const std::string& application, const std::string& tail, const std::string& dir) {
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

}  // namespace e2e
