// The program's entry point: one run of Main, then the process ends with the
// exit code that Main returned. No exception leaves this function.
#include <windows.h>

#include "platform/win32_platform.h"
#include "startup/link_plan.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  UINT exitCode = 1;
  try {
    auto os = quillmere::MakeWin32Platform();
    exitCode = quillmere::Main(*os);
  } catch (...) {
    // An unexpected failure must not look like a successful link.
  }
  ExitProcess(exitCode);
}
