// The least a stand-in linker can do, the benchmark's base for Quillmere:
// start LINK0.EXE beside this program with the same command-line tail, its
// own standard handles and inherited handles, wait for it and end with its
// exit code. A GUI program
// like Quillmere, importing only KERNEL32 (and, built with
// QM_BARE_WRAPPER_USER32, USER32 as well, to show what loading it costs).
#include <windows.h>

#include <string>

namespace {

// What follows the program name and the blanks behind it.
const wchar_t* Tail(const wchar_t* line) {
  for (bool quoted = false; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
    if (*line == L'"') quoted = !quoted;
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::wstring linker(32768, L'\0');
  linker.resize(GetModuleFileNameW(nullptr, linker.data(), static_cast<DWORD>(linker.size())));
  linker = linker.substr(0, linker.rfind(L'\\') + 1) + L"LINK0.EXE";
  std::wstring line = L"\"" + linker + L"\" " + Tail(GetCommandLineW());
#ifdef QM_BARE_WRAPPER_USER32
  static volatile bool never = false;
  if (never) MessageBeep(0);  // never called: only the import counts
#endif
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;  // a GUI program passes them on only so
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(linker.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi))
    ExitProcess(GetLastError());
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  ExitProcess(code);
}
