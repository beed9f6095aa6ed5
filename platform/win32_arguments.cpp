// The C runtime's reading of a command line, for the tools and tests that show
// or compare what the linker receives. Kept apart from the platform so that
// the program itself does not load shell32.
#include <windows.h>

#include <shellapi.h>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"

namespace quillmere {

std::vector<std::string> CRuntimeArguments(const std::string& commandLine) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(Widen(commandLine).c_str(), &count);
  if (argv == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(Narrow(argv[i]));
  LocalFree(argv);
  return args;
}

std::vector<std::string> CRuntimeTailArguments(const std::string& tail) {
  std::vector<std::string> args = CRuntimeArguments("link.exe " + tail);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace quillmere
