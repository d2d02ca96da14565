// The scan command: one clean-up, as a click on 扫描 makes it, on the console.
#pragma once

#include "cli/command_line.h"

int runScanCommand(const ScanArguments& arguments);
