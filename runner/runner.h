// The linker runner and the error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "startup/globals.h"

namespace quillmere {

// Runs the real linker `g.Linker` with `sCmdLine` and stores its exit code in
// `g.ExitCode`; a link that did not run or did not finish leaves a non-zero code.
void RunLinker(Globals& g, Platform& os, const std::string& sCmdLine);

// The whole command line the linker is started with: its quoted path, one
// blank, then `sCmdLine`.
std::string LinkerCommandLine(const std::string& linker, const std::string& sCmdLine);

// The text of the error report: "Error" + context + ":" + CR, then, for a
// non-zero code, CR, the code and " - " + text.
std::string ErrorMessage(std::string_view sContext, int32_t lCode, std::string_view sText);
void ShowError(Platform& os, std::string_view sContext, int32_t lCode, std::string_view sText);
std::string SystemErrorText(Platform& os, int32_t lCode);

}  // namespace quillmere
