// `cadclean-cli audit`: the footholds audit, printed, and written as JSON.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

int runAuditCommand(const AuditArguments& arguments);

// The folders named, each an existing folder in a plain form, as the audit
// reads them; false when one is not, each such named on standard error.
bool foldersToAudit(const std::vector<std::string>& paths, std::vector<std::string>& folders);
