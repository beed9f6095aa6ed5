/* What the project's objects and its runtime library call of each other. */
#ifndef PROJECT_H
#define PROJECT_H

void RtPrint(const char* text); /* runtime library */
int ProjectMain(void);          /* Module1.OBJ */
void Form1_Load(void);          /* Form1.OBJ */
void ExtraGreeting(void);       /* Extra.OBJ, when the link has it */

#endif
