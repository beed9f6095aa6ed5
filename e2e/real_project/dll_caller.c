/* A program that loads Project1.dll and calls its export AddTwo through
   LoadLibrary and GetProcAddress; it ends with the sum of 40 and 2, plus 100
   when the DLL was loaded away from its preferred base (0x10000000), or with
   1 (no DLL) or 2 (no such export). */
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

typedef int(__stdcall* AddTwoFunction)(int, int);

void __stdcall CallerMain(void) {
  void* dll = LoadLibraryA("Project1.dll");
  if (dll == 0) ExitProcess(1);
  AddTwoFunction add = (AddTwoFunction)GetProcAddress(dll, "AddTwo");
  if (add == 0) ExitProcess(2);
  ExitProcess((unsigned int)add(40, 2) + (dll != (void*)0x10000000 ? 100u : 0u));
}
