/* The functions of an object as compilers decorate them, for the reader's
   test against llvm-nm: the calling conventions, a name long enough for the
   string table, a function of its own (static), data, and a call of a
   function defined elsewhere. */
int Elsewhere(int a);

int Counter = 3;
const int Fixed = 4;
static int Hidden(int a) { return a * Counter; }

int __cdecl Plain(int a) { return Hidden(a) + Elsewhere(a); }
int __stdcall AddTwo(int a, int b) { return a + b; }
int __stdcall NoArguments(void) { return Fixed; }
int __fastcall Fast(int a, int b) { return a - b; }
int __vectorcall Vector(int a, int b) { return a * b; }
long long __stdcall AFunctionWithAVeryLongNameIndeed(long long a, char b) { return a + b; }
