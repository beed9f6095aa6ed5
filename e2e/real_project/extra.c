/* Extra.OBJ: the object that the extra-files recipe links in. */
#include "project.h"

void ExtraGreeting(void) { RtPrint("Extra.OBJ linked in and called\r\n"); }
