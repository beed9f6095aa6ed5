// The stand-in for the real linker in the end-to-end tests. It records what it
// received into the file named by QM_STUB_RECORD (appending one block per run),
// writes one known line to standard output and one to standard error, writes
// QM_STUB_PARTIAL to standard output if set (a line it has not ended yet),
// and QM_STUB_PRINT_BYTES bytes (decimal) of StubPrintedByte after its line if
// set (a linker that prints a lot: its /? or a long map),
// then, with QM_STUB_RUN set, starts that program with its own tail, its
// standard handles and its environment (QM_STUB_RUN removed, so a chain goes
// one step further at most), waits up to 30 s for it, writes the text of its
// console to the file QM_STUB_SCREEN if set (as a prompt's console that the
// program wrote to shows it) and exits with its exit code; QM_STUB_RUN_HANDLES
// "none" starts it with no standard handles, "detached" with neither those
// nor the console (as Windows starts a GUI program typed at a prompt); with
// QM_STUB_LEAVE set it starts that program the same way and exits
// with 0 at once, leaving it running (as a linker leaves a server it started
// for later links); with QM_STUB_CRASH set it crashes (an access violation)
// after its lines; else it sleeps QM_STUB_SLEEP_MS if set and exits with
// QM_STUB_EXIT (decimal or 0x hex) if set, else 0. With QM_STUB_TOUCH set it
// first sets the write time of the file it names to now, as a linker that
// writes that file leaves it; with QM_STUB_IMAGE set it first writes a copy
// of the program that names as the image its /OUT: names (read from its wide
// command line, so in any characters).
//
// Record format, one field after the other: "<name> <byte count>\n<bytes>\n".
// A run starts with the field "run"; "arg" and "argw" repeat once per argument.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/stub_record.h"
#include "e2e/test_program.h"
#include "platform/win32_text.h"

namespace {

using e2e::Append;
using e2e::AppendStubField;
using e2e::CurrentDir;
using e2e::Env;
using e2e::Utf8;
using e2e::WriteTo;

std::string ModulePath() {
  char buffer[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return std::string(buffer, n);
}

std::string Record(int argc, char** argv) {
  std::string out;
  AppendStubField(out, "run", std::to_string(GetCurrentProcessId()));
  AppendStubField(out, "cmdline", GetCommandLineA());
  AppendStubField(out, "cmdlinew", Utf8(GetCommandLineW()));
  AppendStubField(out, "module", ModulePath());
  AppendStubField(out, "cwd", CurrentDir());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  AppendStubField(out, "title", si.lpTitle ? si.lpTitle : "");
  AppendStubField(out, "flags", std::to_string(si.dwFlags));
  AppendStubField(out, "show", std::to_string(si.wShowWindow));
  for (int i = 0; i < argc; ++i) AppendStubField(out, "arg", argv[i]);
  int wideCount = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wideCount)) {
    for (int i = 0; i < wideCount; ++i) AppendStubField(out, "argw", quillmere::Narrow(wide[i]));
    LocalFree(wide);
  }
  AppendStubField(out, "end", "");
  return out;
}

// `count` bytes of StubPrintedByte to standard output, in the blocks a
// linker writes.
void Print(uint64_t count) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string block(65536, '\0');
  for (uint64_t done = 0; done < count;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), count - done));
    for (size_t i = 0; i < n; ++i) block[i] = e2e::StubPrintedByte(done + i);
    DWORD written = 0;
    if (!WriteFile(out, block.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0)
      return;
    done += written;
  }
}

// The command line behind this program's own quoted or plain name.
const char* Tail() {
  const char* p = GetCommandLineA();
  if (*p == '"') {
    for (++p; *p && *p != '"'; ++p) {
    }
    if (*p) ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Runs `program` as the linker that was asked for; its exit code, or 1. Without
// `wait`, 0 once it runs.
DWORD RunOn(const std::string& program, bool wait = true) {
  const std::string handles = Env("QM_STUB_RUN_HANDLES");
  for (const char* name : {"QM_STUB_RUN", "QM_STUB_LEAVE", "QM_STUB_RUN_HANDLES", "QM_STUB_SCREEN"})
    SetEnvironmentVariableA(name, nullptr);
  std::string line = "\"" + program + "\" " + Tail();
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  if (handles.empty()) {
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  const DWORD flags = handles == "detached" ? DETACHED_PROCESS : 0;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &si, &pi))
    return 1;
  DWORD code = wait ? 1 : 0;
  if (wait && WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// The lines of this program's console up to its cursor, trailing blanks cut.
std::string Screen() {
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) return "<no console>";
  std::string screen;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    std::string row(static_cast<size_t>(info.dwSize.X), ' ');
    DWORD n = 0;
    ReadConsoleOutputCharacterA(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &n);
    row.resize(n);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    screen += row + "\n";
  }
  CloseHandle(out);
  return screen;
}

// Runs `program`, then leaves the text of the console in the file
// QM_STUB_SCREEN names, when one is named.
DWORD RunShowing(const std::string& program) {
  const std::string screenFile = Env("QM_STUB_SCREEN");
  const DWORD code = RunOn(program);
  if (!screenFile.empty()) {
    DeleteFileA(screenFile.c_str());
    Append(screenFile, Screen());
  }
  return code;
}

void Touch(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SetFileTime(file, nullptr, nullptr, &now);
  CloseHandle(file);
}

// The program at `image` copied to the path of the line's last /OUT:.
void WriteImage(const std::string& image) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return;
  std::wstring out;
  for (int i = 1; i < count; ++i) {
    if (_wcsnicmp(args[i], L"/OUT:", 5) == 0) out = args[i] + 5;
  }
  LocalFree(args);
  if (!out.empty()) CopyFileW(quillmere::Widen(image).c_str(), out.c_str(), FALSE);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string recordPath = Env("QM_STUB_RECORD");
  if (!recordPath.empty()) Append(recordPath, Record(argc, argv));
  if (const std::string touched = Env("QM_STUB_TOUCH"); !touched.empty()) Touch(touched);
  if (const std::string image = Env("QM_STUB_IMAGE"); !image.empty()) WriteImage(image);
  WriteTo(STD_OUTPUT_HANDLE, "stub stdout\r\n");
  WriteTo(STD_ERROR_HANDLE, "stub stderr\r\n");
  if (const std::string bytes = Env("QM_STUB_PRINT_BYTES"); !bytes.empty())
    Print(std::strtoull(bytes.c_str(), nullptr, 10));
  if (const std::string partial = Env("QM_STUB_PARTIAL"); !partial.empty())
    WriteTo(STD_OUTPUT_HANDLE, partial.c_str());
  const std::string program = Env("QM_STUB_RUN");
  if (!program.empty()) ExitProcess(RunShowing(program));
  if (const std::string left = Env("QM_STUB_LEAVE"); !left.empty()) ExitProcess(RunOn(left, false));
  if (!Env("QM_STUB_CRASH").empty()) *static_cast<volatile int*>(nullptr) = 1;
  const std::string sleepMs = Env("QM_STUB_SLEEP_MS");
  if (!sleepMs.empty()) Sleep(static_cast<DWORD>(std::strtoul(sleepMs.c_str(), nullptr, 10)));
  const std::string exitCode = Env("QM_STUB_EXIT");
  // ExitProcess, not return: the full 32-bit code must reach the caller.
  ExitProcess(exitCode.empty() ? 0u
                               : static_cast<UINT>(std::strtoull(exitCode.c_str(), nullptr, 0)));
}
