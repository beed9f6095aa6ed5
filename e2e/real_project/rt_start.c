/* A member of the project's runtime library (VBAEXE6.LIB in the linker's
   folder): the entry point that /ENTRY:__vbaS names, which runs the project
   and ends the process with what it returns. */
#include "project.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void __stdcall __vbaS(void) { ExitProcess((unsigned int)ProjectMain()); }
