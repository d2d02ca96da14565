// `cadclean-cli repair`: the audit's findings undone, through the quarantine.
#pragma once

#include "cli/command_line.h"

int runRepairCommand(const RepairArguments& arguments);
