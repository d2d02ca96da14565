// Places where the tests kill the program on purpose, to show that whatever
// step a crash or a power cut interrupts, no file is lost. The program ends at
// once, without clean-up, at the place that the environment variable
// CADCLEAN_CRASH_AT names, and goes on everywhere else.
#pragma once

void faultPoint(const char* name);

// Where a test changes what the program is about to work on, to show that the
// program notices: when CADCLEAN_PAUSE_AT names the place, the program makes
// the file CADCLEAN_PAUSE_FLAG names and waits until it is gone (a minute at
// most). Everywhere else it goes on.
void pausePoint(const char* name);
