// The least a stand-in linker can add: one process start. Installed as
// LINK.EXE, it starts LINK0.EXE beside itself with the command line it
// received behind the linker's quoted path, inherits it its standard handles,
// waits, and ends with its exit code. The benchmark's measure for Quillmere.
#include <windows.h>

#include <string>

namespace {

// The command line behind the program's own name and the blanks after it.
const wchar_t* Tail(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line != 0 && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != 0 && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main() {
  wchar_t self[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring linker(self, size);
  linker.erase(linker.find_last_of(L'\\') + 1);
  linker += L"LINK0.EXE";
  std::wstring line = L"\"" + linker + L"\" " + Tail(GetCommandLineW());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(linker.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi))
    return 9009;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  ExitProcess(code);
}
