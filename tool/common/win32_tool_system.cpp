// The tool's console and registry over Win32. Besides platform/ and the entry points, the only
// code of the tool that includes windows.h.
#include "tool/common/win32_tool_system.h"

#include "paths/paths.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {
namespace {

constexpr const wchar_t* kSystemEnvironmentKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Writes `text` with CR LF line ends, as Windows programs print them.
void WriteTo(DWORD which, std::string_view text) {
  HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  DWORD written = 0;
  WriteFile(out, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

// `text` with its %NAME% references replaced; as it was when that fails.
std::string Expanded(const std::string& text) {
  const DWORD size = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::string out(size, '\0');
  if (ExpandEnvironmentStringsA(text.c_str(), out.data(), size) != size) return text;
  out.resize(size - 1);
  return out;
}

// A text value under HKLM in the 32-bit view of the registry, where 32-bit
// setups write, with its %NAME% references expanded when it is stored so;
// nothing when it is missing, empty or no text.
std::optional<std::string> MachineText(const char* key, const char* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string value(MAX_PATH, '\0');
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(value.size());
  LONG status =
      RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  if (status == ERROR_MORE_DATA) {
    value.resize(size);
    status = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                              &size);
  }
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  value.resize(size);  // the stored text need not end in a NUL
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  if (type == REG_EXPAND_SZ) value = Expanded(value);
  if (value.empty()) return std::nullopt;
  return value;
}

class Win32ToolSystem : public Console, public Registry, public ToolSystem {
 public:
  Win32ToolSystem() : ToolSystem(*this) {}

  void Write(std::string_view text) override { WriteTo(STD_OUTPUT_HANDLE, text); }
  void WriteError(std::string_view text) override { WriteTo(STD_ERROR_HANDLE, text); }

  std::optional<std::string> EnvironmentFolder() override {
    return MachineText(kEnvironmentKey, "ProductDir");
  }

  std::optional<std::string> SetupFolder() override {
    return MachineText(kSetupKey, "LinkerFolder");
  }

  Result<SystemPath> ReadSystemPath() override {
    HKEY key = nullptr;
    if (const LONG status =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, 0, KEY_QUERY_VALUE, &key);
        status != ERROR_SUCCESS) {
      return Failed(static_cast<uint32_t>(status));
    }
    std::wstring value;
    DWORD type = REG_EXPAND_SZ;
    LONG status = ERROR_MORE_DATA;
    for (DWORD size = 1024; status == ERROR_MORE_DATA;) {
      value.resize(size / sizeof(wchar_t) + 1);
      size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
      status = RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                                &size);
      if (status == ERROR_SUCCESS) value.resize(size / sizeof(wchar_t));
    }
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND) return Succeeded(SystemPath{});
    if (status != ERROR_SUCCESS) return Failed(static_cast<uint32_t>(status));
    if (type != REG_SZ && type != REG_EXPAND_SZ) return Failed(ERROR_INVALID_DATA);
    // The stored text need not end in a NUL, and may end in more than one.
    if (const size_t nul = value.find(L'\0'); nul != std::wstring::npos) value.resize(nul);
    return Succeeded(SystemPath{Narrow(value, CP_UTF8), type == REG_EXPAND_SZ});
  }

  CallResult WriteSystemPath(const SystemPath& path) override {
    HKEY key = nullptr;
    if (const LONG status =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, 0, KEY_SET_VALUE, &key);
        status != ERROR_SUCCESS) {
      return {false, static_cast<uint32_t>(status)};
    }
    const std::wstring value = Widen(path.text, CP_UTF8);
    const LONG status = RegSetValueExW(key, L"Path", 0, path.expandable ? REG_EXPAND_SZ : REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return {false, static_cast<uint32_t>(status)};
    return {true, 0};
  }

  Result<std::shared_ptr<void>> HoldSystemPathLock(uint32_t timeoutMs) override {
    // In the global namespace, so that the setup's tool in another session
    // waits for it too.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\Quillmere.SystemPath");
    if (mutex == nullptr) return Failed(GetLastError());
    switch (WaitForSingleObject(mutex, timeoutMs)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its holder ended midway; the value is written in one step
        return Succeeded(std::shared_ptr<void>(mutex, [](void* held) {
          ReleaseMutex(held);
          CloseHandle(held);
        }));
      case WAIT_TIMEOUT:
        CloseHandle(mutex);
        return Failed(kLockTimeout);
      default: {
        const DWORD error = GetLastError();
        CloseHandle(mutex);
        return Failed(error);
      }
    }
  }

  CallResult RecordPathEntry(const std::string& folder) override {
    HKEY key = nullptr;
    if (const LONG status =
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSetupKey, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr);
        status != ERROR_SUCCESS) {
      return {false, static_cast<uint32_t>(status)};
    }
    const std::wstring value = Widen(folder);
    const LONG status =
        RegSetValueExW(key, L"PathEntry", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return {status == ERROR_SUCCESS, static_cast<uint32_t>(status)};
  }

  void AnnounceEnvironmentChange() override {
    // Explorer, and so every command prompt started from it, reads the
    // environment again when told; a program that does not answer within
    // the bound is not waited for.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000, &answer);
  }

  std::vector<std::string> SplitCommandLine(const std::string& commandLine) override {
    return CRuntimeArguments(commandLine);
  }
};

}  // namespace

std::unique_ptr<ToolSystem> MakeWin32ToolSystem() { return std::make_unique<Win32ToolSystem>(); }

}  // namespace quillmere
