/* A member of the project's runtime library (VBAEXE6.LIB in the linker's
   folder): the text output the project's objects use. */
#include "project.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);

void RtPrint(const char* text) {
  unsigned long size = 0, written = 0;
  while (text[size] != 0) ++size;
  WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, 0);
}
