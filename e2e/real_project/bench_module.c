/* One of the benchmark's objects, compiled once per INDEX: a 64 KiB table and a
   function that reads it, kept in the program by its own /include. */
#define NAME2(a, b) a##b
#define NAME(a, b) NAME2(a, b)
#define TEXT2(x) #x
#define TEXT(x) TEXT2(x)

#pragma comment(linker, "/include:_Bench" TEXT(INDEX))

static const unsigned table[16384] = {INDEX, 1, 2, 3, 4, 5, 6, 7};

unsigned NAME(Bench, INDEX)(unsigned at) { return table[at % 16384] + INDEX; }
