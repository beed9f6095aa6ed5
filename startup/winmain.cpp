// The program's entry point: one run of Main, then the process ends with the
// exit code that Main returned. No exception leaves this function: GuardedMain
// reports what Main did not expect.
#include <windows.h>

#include "platform/errors.h"
#include "platform/win32_platform.h"
#include "startup/link_plan.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The caller takes an exit code of 0 for a link that worked. Nothing is
  // written: standard error may be the log by then.
  quillmere::EndWithTheCodeOnACrash(nullptr);
  UINT exitCode = quillmere::kWin32InternalError;
  try {
    auto os = quillmere::MakeWin32Platform();
    exitCode = quillmere::GuardedMain(*os);
  } catch (...) {
    // Only the making of the platform can fail here (no memory for it), and
    // without it nothing can be shown; the code is not success.
  }
  ExitProcess(exitCode);
}
