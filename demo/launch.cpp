// launch FILE [DIR]: starts the command line held in FILE, byte for byte, in
// the current directory DIR, waits for it and prints its full 32-bit exit
// code. Used by the demonstration and the benchmark, since a command line
// given to Wine on the Unix side is re-quoted on the way in.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: launch FILE [DIR]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::string line = content.str();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      argc > 2 ? argv[2] : nullptr, &si, &pi)) {
    std::fprintf(stderr, "launch: CreateProcess failed with %lu\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("exit code: %lu (0x%08lX)\n", code, code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}
