/* Module1.OBJ: the project's start. ExtraGreeting comes from Extra.OBJ when
   the link has that object, else it is this module's NoExtraGreeting. */
#include "project.h"

#pragma comment(linker, "/alternatename:_ExtraGreeting=_NoExtraGreeting")

void NoExtraGreeting(void) { RtPrint("no extra object\r\n"); }

int ProjectMain(void) {
  Form1_Load();
  ExtraGreeting();
  RtPrint("Project1 done\r\n");
  return 7;
}
