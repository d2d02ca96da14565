// The file names removed wherever they are found, in lookup order. "lcm.fas"
// stands twice, so a copy whose first deletion failed is tried once more.
#pragma once

constexpr const char* kTargetNames[] = {
    "_desktop.ini", "acaddoc.lsp", "acad.lsp",   "acad.fas",   "acad.sys", "acad.ini",
    "lcm.fas",      "dwgrun.exe",  "dwgrun.bat", "winsys.ini", "lcm.fas",  "acad.vlx",
};
