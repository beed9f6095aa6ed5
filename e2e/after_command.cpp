// A command for [AfterLink] in the end-to-end tests. It appends what it saw
// to the file named by QM_STUB_RECORD, in the stand-in linker's format (so
// that the order of the runs shows in one file): its process id, command
// line, current folder, QUILLMERE_OUT (from its wide environment, in UTF-8)
// and whether that file is there. It then writes one known line
// to standard output and one to standard error, and does what its arguments say, in order:
//   child        starts itself again with "sleep=60000" (a program the command
//                started, which must end with it), without waiting for it
//   sleep=MS     sleeps
//   crash        crashes (an access violation)
//   exit=N       ends with N (decimal or 0x hex); without it, 0
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/stub_record.h"

namespace {

using e2e::AppendStubField;

std::string Env(const char* name) {
  char buffer[4096];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// QUILLMERE_OUT as the command's wide environment holds it, in UTF-8.
std::wstring WideEnv(const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

std::string CurrentDir() {
  char buffer[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n < sizeof buffer ? std::string(buffer, n) : std::string();
}

void Append(const std::string& path, const std::string& data) {
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(file);
}

void WriteTo(DWORD which, const char* line) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
}

void StartChild() {
  char self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string line = "\"" + std::string(self, n) + "\" sleep=60000";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
  std::string record;
  AppendStubField(record, "run", std::to_string(GetCurrentProcessId()));
  AppendStubField(record, "cmdline", GetCommandLineA());
  AppendStubField(record, "cwd", CurrentDir());
  const std::wstring image = WideEnv(L"QUILLMERE_OUT");
  AppendStubField(record, "quillmere_out", Utf8(image));
  AppendStubField(
      record, "out_exists",
      !image.empty() && GetFileAttributesW(image.c_str()) != INVALID_FILE_ATTRIBUTES ? "1" : "0");
  AppendStubField(record, "end", "");
  if (const std::string path = Env("QM_STUB_RECORD"); !path.empty()) Append(path, record);
  WriteTo(STD_OUTPUT_HANDLE, "command stdout\r\n");
  WriteTo(STD_ERROR_HANDLE, "command stderr\r\n");
  UINT exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "child") StartChild();
    if (arg.rfind("sleep=", 0) == 0) Sleep(std::strtoul(arg.c_str() + 6, nullptr, 10));
    if (arg == "crash") *static_cast<volatile int*>(nullptr) = 1;
    if (arg.rfind("exit=", 0) == 0)
      exitCode = static_cast<UINT>(std::strtoull(arg.c_str() + 5, nullptr, 0));
  }
  // ExitProcess, not return: the full 32-bit code must reach the caller.
  ExitProcess(exitCode);
}
