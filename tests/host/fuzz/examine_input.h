// One input through everything the audit and repair do with a support file's
// bytes: shared by the fuzz target and the host test of the cases it kept.
#pragma once

#include <string_view>

// Reads `bytes` as a .lsp support file is read; aborts when what comes back
// contradicts itself.
void examineAsTheAuditDoes(std::string_view bytes);
