// The module state of one run: every item empty, zero or False at the start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/platform.h"
#include "tokenizer/tokenizer.h"

namespace quillmere {

inline constexpr const char* kAppTitle = "Quillmere";

struct Globals {
  std::unique_ptr<CTokenizer> Tokens;  // null until the start-up creates it
  std::string InfFile;
  std::string Linker;
  bool Verbose = false;
  bool Redirect = false;
  std::string OutFile;
  int32_t LinkerTimeout = 0;
  uint32_t ExitCode = 0;
  Handle OutHandle = 0;
  Handle ErrHandle = 0;
  AppError PendingError;
};

}  // namespace quillmere
