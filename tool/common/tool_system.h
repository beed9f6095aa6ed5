// What QuillmereTool needs of the system beyond the Platform of Quillmere:
// its console and the registry. The Win32 version is in
// win32_tool_system.cpp; tests use an in-memory one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quillmere {

// Where the development environment's setup records its folder, under HKLM.
inline constexpr const char* kEnvironmentKey =
    "SOFTWARE\\Microsoft\\VisualStudio\\6.0\\Setup\\Microsoft Visual Basic";

// Where Quillmere's setup records its install, under HKLM: its entry of
// "Programs and Features", whose value LinkerFolder names the folder of
// LINK.EXE it installed Quillmere into.
inline constexpr const char* kSetupKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillmere";

// The error of a lock not had in time (WAIT_TIMEOUT).
inline constexpr uint32_t kLockTimeout = 258;

// The system's PATH as the registry holds it: the value Path of
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment, which
// every command prompt opened afterwards starts with.
struct SystemPath {
  std::string text;        // UTF-8, unexpanded, of any length
  bool expandable = true;  // REG_EXPAND_SZ (else REG_SZ)
  bool operator==(const SystemPath&) const = default;
};

// The tool's console: its standard output and error, and the C runtime's
// reading of a command line.
class Console {
 public:
  virtual ~Console() = default;

  virtual void Write(std::string_view text) = 0;       // standard output
  virtual void WriteError(std::string_view text) = 0;  // standard error
  // The arguments a C runtime reads from a complete command line, program
  // name first (CommandLineToArgvW, converted to ANSI).
  virtual std::vector<std::string> SplitCommandLine(const std::string& commandLine) = 0;
};

// What the tool reads and writes in the registry.
class Registry {
 public:
  virtual ~Registry() = default;

  // The folder the development environment's setup recorded (the value
  // ProductDir of kEnvironmentKey, in the 32-bit view of the registry, where
  // a 32-bit setup writes it); nothing when it is missing or empty.
  virtual std::optional<std::string> EnvironmentFolder() = 0;
  // The folder the last install of Quillmere's setup put Quillmere into (the
  // value LinkerFolder of kSetupKey, in the 32-bit view, where the 32-bit
  // setup writes it); nothing when it is missing or empty.
  virtual std::optional<std::string> SetupFolder() = 0;
  // The system's PATH (a missing value reads as an empty one).
  virtual Result<SystemPath> ReadSystemPath() = 0;
  // Writes it whole, of the same type.
  virtual CallResult WriteSystemPath(const SystemPath& path) = 0;
  // Holds the lock that every Quillmere process of the machine takes to
  // read, change and write the system's PATH (a named mutex), waiting for it
  // at most `timeoutMs`; released when the last copy of the value ends. Not
  // ok: not had in time (error kLockTimeout) or the system refused.
  virtual Result<std::shared_ptr<void>> HoldSystemPathLock(uint32_t timeoutMs) = 0;
  // Writes `folder` (the setup's own, as a PATH entry) as the value
  // PathEntry of kSetupKey, in the 32-bit view, where the setup's
  // uninstaller reads the entry that it is to take out.
  virtual CallResult RecordPathEntry(const std::string& folder) = 0;
  // Tells the programs that read the environment (Explorer, and so every
  // command prompt started from it) that it changed.
  virtual void AnnounceEnvironmentChange() = 0;
};

// The tool's own roles; the platform's files and processes are its too.
class ToolSystem {
 public:
  ToolSystem(Console& consoleRole, Registry& registryRole)
      : console(consoleRole), registry(registryRole) {}
  ToolSystem(const ToolSystem&) = default;
  ToolSystem& operator=(const ToolSystem&) = delete;
  virtual ~ToolSystem() = default;

  Console& console;
  Registry& registry;

 protected:
  // For a system that plays both roles itself.
  template <typename Both>
  explicit ToolSystem(Both& both) : ToolSystem(both, both) {}
};

}  // namespace quillmere
