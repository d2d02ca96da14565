// The program's life: its start, the window's birth and the only way out.
#pragma once

// Starts the platform, builds and shows MainWindow and runs the message loop.
// 0 when the loop ends (only a WM_QUIT posted by someone else ends it).
int programStart();

// The created event of MainWindow: a Stop before the first Scan does nothing.
void onCreated();

// A click on 按钮3 ("退出").
void onExitClicked();

// The close box, Alt+F4, Close on the system menu, log-off and shut-down: the
// process ends at once with code 0, wherever a run may be. Does not return.
[[noreturn]] void onCloseRequested();
