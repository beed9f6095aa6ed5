// The product's fixed names, shared by the program, its tool and its tests.
#pragma once

namespace quillmere {

// The caption of every message box and the base name of the configuration file.
inline constexpr const char* kAppTitle = "Quillmere";
inline constexpr const char* kConfigFileName = "Quillmere.inf";
// The real linker, moved aside beside the program installed as LINK.EXE.
inline constexpr const char* kDefaultLinkerName = "LINK0.EXE";
inline constexpr const char* kInstalledName = "LINK.EXE";

// The environment variable whose non-zero number turns the unattended mode on.
inline constexpr const char* kUnattendedVariable = "QUILLMERE_UNATTENDED";

}  // namespace quillmere
