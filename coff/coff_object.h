// The functions an object file defines for others to use, read from its
// COFF symbol table (32- and 64-bit objects, and the big-object form of
// either). Only the headers, the section table and the symbol table are read,
// each by its offset, never the sections' data: reading the functions of a
// thousand objects costs little more than opening them. Every offset is
// checked against the file's size, so that a file that is no object, or a
// broken one, gives a reason in words and never a read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quillmere {

// The machines of the COFF header that the reader knows.
inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMachineArmNt = 0x01C4;
inline constexpr uint16_t kMachineArm64 = 0xAA64;

// How a function's name was decorated by its compiler.
enum class Decoration {
  kNone,        // the name as it is (x64, ARM; or an x86 name without "_")
  kCdecl,       // x86: "_" in front
  kStdcall,     // x86: "_" in front, "@" and the argument bytes behind
  kFastcall,    // x86: "@" in front, "@" and the argument bytes behind
  kVectorcall,  // "@@" and the argument bytes behind
  kCpp,         // a C++ name ("?..."): no plain name a caller writes
};

struct ObjectFunction {
  std::string symbol;                     // the object's own name: _AddTwo@8
  std::string callerName;                 // the name a caller uses: AddTwo
  std::optional<uint32_t> argumentBytes;  // when the name tells them
  Decoration decoration = Decoration::kNone;
  bool operator==(const ObjectFunction&) const = default;
};

// The caller's name, the argument bytes and the decoration of a symbol of an
// object for `machine`: only x86 puts "_" in front of names and stdcall's or
// fastcall's "@N" behind them.
ObjectFunction FunctionNamed(std::string symbol, uint16_t machine);

enum class ObjectKind {
  kObject,      // a COFF object: its functions are read
  kLibrary,     // an archive of objects (a .lib): not read
  kNotObject,   // some other file
  kBroken,      // a COFF object whose tables reach past its end or hold nonsense
  kUnreadable,  // its bytes could not be read
};

struct ObjectFunctions {
  ObjectKind kind = ObjectKind::kNotObject;
  uint16_t machine = 0;
  unsigned bits = 0;                      // 32 or 64 for an object of x86 or x64 (and ARM), else 0
  std::vector<ObjectFunction> functions;  // in the order of the symbol table
  std::string problem;                    // why it is no object, in words; empty for one
};

// The external symbols defined in a code section of the object `file`.
ObjectFunctions ReadObjectFunctions(FileReader& file);

}  // namespace quillmere
