// `cadclean-cli audit`: the footholds audit, printed, and written as JSON.
#pragma once

#include "cli/command_line.h"

int runAuditCommand(const AuditArguments& arguments);
