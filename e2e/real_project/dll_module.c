/* Module1.OBJ of a standard DLL project, as Visual Basic compiles the
   recipe's Module1.bas: the DLL's own entry point and the functions that
   [Exports] names, each __stdcall (_AddTwo@8), as Visual Basic's are. */
int __stdcall DllMain(void* instance, unsigned long reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}

/* Read through its absolute address: a DLL loaded away from its preferred
   base reads it right only when its relocations were applied. */
volatile int kNothing = 0;

int __stdcall AddTwo(int a, int b) { return a + b + kNothing; }

int __stdcall TimesTwo(int a) { return 2 * a; }
