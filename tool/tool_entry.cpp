// The entry point of QuillmereTool, a console program. No exception leaves it.
#include "platform/win32_platform.h"
#include "tool/tool_main.h"
#include "tool/win32_tool_system.h"

int main() {
  int exitCode = 1;
  try {
    auto os = quillmere::MakeWin32Platform();
    auto sys = quillmere::MakeWin32ToolSystem(os->AnsiCodePage());
    exitCode = quillmere::RunTool(*sys, *os, os->RawCommandLine());
  } catch (...) {
    // Reported as a failure: the caller must not take it for success.
  }
  return exitCode;
}
