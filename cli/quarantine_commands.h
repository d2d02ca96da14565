// The commands that read the quarantine: list and restore.
#pragma once

#include "cli/command_line.h"

int runListCommand();
int runRestoreCommand(const RestoreArguments& arguments);
