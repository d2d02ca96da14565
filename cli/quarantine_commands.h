// The commands that read and change the quarantine: list, restore, keep and purge.
#pragma once

#include "cli/command_line.h"

int runListCommand(const ListArguments& arguments);
int runRestoreCommand(const RestoreArguments& arguments);
int runKeepCommand(const KeepArguments& arguments);
int runPurgeCommand(const PurgeArguments& arguments);
