// The entry point of QuillmereTool, a console program. No exception leaves it:
// RunTool reports every failure on standard error.
#include "platform/win32_platform.h"
#include "tool/common/win32_tool_system.h"
#include "tool/tool_main.h"

int main() {
  quillmere::EndWithTheCodeOnACrash("QuillmereTool: stopped on a crash (exception ");
  int exitCode = 1;
  try {
    auto os = quillmere::MakeWin32Platform();
    auto tool = quillmere::MakeWin32ToolSystem();
    exitCode = quillmere::RunTool(*tool, *os, os->processes.RawCommandLine());
  } catch (...) {
    // Only the making of the two systems can fail here (no memory for them),
    // and without them nothing can be written; the code is not success.
  }
  return exitCode;
}
