// The product's fixed names, shared by the program, its tool and its tests.
#pragma once

namespace quillmere {

// The caption of every message box and the base name of the configuration file.
inline constexpr const char* kAppTitle = "Quillmere";
inline constexpr const char* kConfigFileName = "Quillmere.inf";
// The real linker, moved aside beside the program installed as LINK.EXE.
inline constexpr const char* kDefaultLinkerName = "LINK0.EXE";
inline constexpr const char* kInstalledName = "LINK.EXE";

// Environment variables. Any non-zero number in the first turns the unattended
// mode on; the second is set by the program for the linker it starts.
inline constexpr const char* kUnattendedVariable = "QUILLMERE_UNATTENDED";
inline constexpr const char* kDepthVariable = "QUILLMERE_DEPTH";

}  // namespace quillmere
