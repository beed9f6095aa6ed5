// What QuillmereTool needs of the system beyond the Platform of Quillmere:
// its console, file copies and renames for installing, the version resource
// and the word size of a program, and the C runtime's reading of a command line. The Win32 version
// is in win32_tool_system.cpp; tests use an in-memory one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quillmere {

// The version resource of a file, as far as the tool reads it.
struct VersionInfo : VersionStrings {
  bool exists = false;    // the path names a file (not a folder)
  bool readable = false;  // it could be opened for reading
  uint32_t error = 0;     // why it could not be opened
  unsigned bits = 0;      // 32 or 64 for a Windows program of x86 or x64, else 0
  bool operator==(const VersionInfo&) const = default;
};

// Where the development environment's setup records its folder, under HKLM.
inline constexpr const char* kEnvironmentKey =
    "SOFTWARE\\Microsoft\\VisualStudio\\6.0\\Setup\\Microsoft Visual Basic";

// Where Quillmere's setup records its install, under HKLM: its entry of
// "Programs and Features", whose value LinkerFolder names the folder of
// LINK.EXE it installed Quillmere into.
inline constexpr const char* kSetupKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillmere";

// 32 or 64 for the start of a Windows program file for x86 or x64 (its DOS
// header and the PE header it points to), 0 for anything else.
inline unsigned ProgramBits(std::string_view start) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(start[i]); };
  const auto word = [&](size_t i) { return byte(i) | byte(i + 1) << 8; };
  if (start.size() < 0x40 || start.substr(0, 2) != "MZ") return 0;
  const size_t pe = word(0x3C) | static_cast<size_t>(word(0x3E)) << 16;
  if (pe > start.size() || start.size() - pe < 6 ||
      start.substr(pe, 4) != std::string_view("PE\0\0", 4))
    return 0;
  switch (word(pe + 4)) {  // the machine
    case 0x014C:
      return 32;
    case 0x8664:
      return 64;
  }
  return 0;
}

// The system's PATH as the registry holds it: the value Path of
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment, which
// every command prompt opened afterwards starts with.
struct SystemPath {
  std::string text;        // UTF-8, unexpanded, of any length
  bool expandable = true;  // REG_EXPAND_SZ (else REG_SZ)
  bool operator==(const SystemPath&) const = default;
};

class ToolSystem {
 public:
  virtual ~ToolSystem() = default;

  virtual void Write(std::string_view text) = 0;       // standard output
  virtual void WriteError(std::string_view text) = 0;  // standard error

  virtual bool IsDirectory(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;  // a file or a folder of that name
  virtual VersionInfo ReadVersion(const std::string& path) = 0;
  // The whole content of a file; nullopt when it cannot be read.
  virtual std::optional<std::string> ReadAll(const std::string& path) = 0;

  // Each fails, changing nothing, when `to` already exists.
  virtual CallResult CopyNew(const std::string& from, const std::string& to) = 0;
  virtual CallResult Rename(const std::string& from, const std::string& to) = 0;
  // Puts `from` in the place of `to` in one step: `to` is never missing.
  virtual CallResult Replace(const std::string& from, const std::string& to) = 0;
  virtual CallResult Delete(const std::string& path) = 0;
  // Creates and removes a scratch file in `dir`: can the tool write there?
  virtual CallResult ProbeWritable(const std::string& dir) = 0;

  // The folder the development environment's setup recorded (the value
  // ProductDir of kEnvironmentKey, in the 32-bit view of the registry, where
  // a 32-bit setup writes it); nothing when it is missing or empty.
  virtual std::optional<std::string> EnvironmentFolder() = 0;
  // The folder the last install of Quillmere's setup put Quillmere into (the
  // value LinkerFolder of kSetupKey, in the 32-bit view, where the 32-bit
  // setup writes it); nothing when it is missing or empty.
  virtual std::optional<std::string> SetupFolder() = 0;

  // The system's PATH (a missing value reads as an empty one); nullopt with
  // `error` set when it cannot be read.
  virtual std::optional<SystemPath> ReadSystemPath(uint32_t& error) = 0;
  // Writes it whole, of the same type; other programs are told of the change.
  virtual CallResult WriteSystemPath(const SystemPath& path) = 0;

  // The arguments a C runtime reads from a complete command line, program
  // name first (CommandLineToArgvW, converted to ANSI).
  virtual std::vector<std::string> SplitCommandLine(const std::string& commandLine) = 0;
};

}  // namespace quillmere
