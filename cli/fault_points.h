// Places where the tests kill the program on purpose, to show that whatever
// step a crash or a power cut interrupts, no file is lost. The program ends at
// once, without clean-up, at the place that the environment variable
// CADCLEAN_CRASH_AT names, and goes on everywhere else.
#pragma once

void faultPoint(const char* name);
