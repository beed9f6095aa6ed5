// What the two programs the end-to-end tests start in a link's place (the
// stand-in linker and the command after the link) both do: read their
// environment and current folder, append their record to a file, write a
// line to a standard handle. Header-only: the programs link nothing of the
// tests' support.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace e2e {

// The variable's value; empty when it is not set (or longer than 4 KiB).
inline std::string Env(const char* name) {
  char buffer[4096];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

inline std::string CurrentDir() {
  char buffer[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Appends `data` to the file at `path` in one write, shared with the other
// runs that append to it at the same time.
inline void Append(const std::string& path, const std::string& data) {
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(file);
}

// Writes `line` to the standard handle `which`, where there is one.
inline void WriteTo(DWORD which, const char* line) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
}

}  // namespace e2e
