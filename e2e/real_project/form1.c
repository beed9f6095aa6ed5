/* Form1.OBJ */
#include "project.h"

/* Prints one line through RtPrint; ProjectMain calls it before ExtraGreeting. */
void Form1_Load(void) { RtPrint("Form1 loaded\r\n"); }
