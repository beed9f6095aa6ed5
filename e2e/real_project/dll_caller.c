/* A program that loads Project1.dll and calls its exports AddTwo and TimesTwo
   by their plain names, through LoadLibrary and GetProcAddress, as a Declare
   of Visual Basic does; it ends with the sum of 40 and 2 (plus 1000 when
   TimesTwo(21) is not 42), plus 100 when the DLL was loaded away from its
   preferred base (0x10000000), or with 1 (no DLL), 2 (no AddTwo) or 3 (no
   TimesTwo). */
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

typedef int(__stdcall* AddTwoFunction)(int, int);
typedef int(__stdcall* TimesTwoFunction)(int);

void __stdcall CallerMain(void) {
  void* dll = LoadLibraryA("Project1.dll");
  if (dll == 0) ExitProcess(1);
  AddTwoFunction add = (AddTwoFunction)GetProcAddress(dll, "AddTwo");
  if (add == 0) ExitProcess(2);
  TimesTwoFunction times = (TimesTwoFunction)GetProcAddress(dll, "TimesTwo");
  if (times == 0) ExitProcess(3);
  ExitProcess((unsigned int)add(40, 2) + (times(21) == 42 ? 0u : 1000u) +
              (dll != (void*)0x10000000 ? 100u : 0u));
}
