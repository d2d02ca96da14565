// The summary command: many scans' reports read as one.
#pragma once

#include "cli/command_line.h"

int runSummaryCommand(const SummaryArguments& arguments);
