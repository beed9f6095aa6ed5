/*
 * Runs a child program through CreateProcessA with the chosen standard handles, repeats a start
 * that fails with one particular error, and blocks until the child ends to return its exit code.
 */
#include "e2e/launch.h"

#include <cstdio>
#include <cstdlib>

namespace e2e {

namespace {

// The NUL device, opened once, inheritable.
HANDLE Nul() {
  static HANDLE nul = [] {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
  }();
  return nul;
}

}  // namespace

uint32_t StartRetrying(const std::function<bool()>& start) {
  for (int attempt = 1;; ++attempt) {
    if (start()) return 0;
    // Read straight after the failure, before another system call can replace the thread's last
    // error.
    const DWORD error = GetLastError();
    // The third failure returns without a pause, so the waits add up to at most 2 x 200 = 400 ms.
    if (error != ERROR_INTERNAL_ERROR || attempt == 3) return error;
    Sleep(200);
  }
}

DWORD RunAndWait(const std::string& application, const std::string& tail, const std::string& dir,
                 Output output) {
  // Not const, because CreateProcessA takes a pointer to writable characters.
  std::string line = "\"" + application + "\" " + tail;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = output == Output::kInherited ? GetStdHandle(STD_OUTPUT_HANDLE) : Nul();
  si.hStdError = output == Output::kInherited ? GetStdHandle(STD_ERROR_HANDLE) : Nul();
  PROCESS_INFORMATION pi{};
  const uint32_t error = StartRetrying([&] {
    // TRUE lets the child inherit handles, which STARTF_USESTDHANDLES requires.
    return CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          dir.c_str(), &si, &pi) != 0;
  });
  if (error != 0) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", application.c_str(),
                 static_cast<unsigned long>(error));
    std::exit(1);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  // Closed only now, since the wait and the exit code both need it.
  CloseHandle(pi.hProcess);
  return code;
}

}  // namespace e2e
