// The console program's status surface: what the window shows in its log pane
// and its labels goes to standard output, the log file and a progress line. The
// engine writes to it through the same operations as to the window
// (platform/platform.h); this is how the console program sets it up around a run.
#pragma once

#include <windows.h>

#include <string>

// The transcript also goes to this file, as it grows.
void attachLogFile(HANDLE file);
// The system's error code of the first write to the log file that failed; 0 when none did.
DWORD logFileError();

// Ctrl+C, Ctrl+Break and closing the console act as 停止 does: the run's next
// stop check sees the Stop. Closing the console gives the program a few seconds
// to finish its log and report before the system ends it.
void installStopHandler();

// While a run goes, standard error, when it is a console, shows a line of progress
// (files counted, the file being counted), redrawn a few times a second. The end
// clears it and ends the console's last line.
void beginProgress();
void endProgress();

// An error line on standard error while a run goes, clear of the progress line
// and of the transcript's last line on the console.
void printDuringRun(const std::wstring& message);

// Whether the engine asked for its Safe Mode box, which the console does not show:
// the transcript's warning line and the exit code carry it.
bool safeModeAdvised();
