// What each Windows program sets up in its process before anything else.
#pragma once

// Adds SEM_FAILCRITICALERRORS and SEM_NOOPENFILEERRORBOX to the error mode in
// force, so a search on a drive without a medium fails quietly.
void applyQuietErrorMode();
