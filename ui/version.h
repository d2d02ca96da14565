// The executable's version record, read by resources.rc. Strings are UTF-8 here;
// resources.rc declares that code page so they reach the record as the same text.
#pragma once

#define CADCLEAN_VERSION_NUMBERS 1, 0, 0, 0
#define CADCLEAN_VERSION_TEXT "1.0.0.0"
#define CADCLEAN_FILE_DESCRIPTION "QuendaCAD杀毒软件"
#define CADCLEAN_PRODUCT_NAME "Quenda CAD病毒清理工具"
#define CADCLEAN_COMPANY_NAME "Quenda"
#define CADCLEAN_COMMENTS "Quenda制作的AutoCAD病毒清理工具"
#define CADCLEAN_COPYRIGHT "Copyright (C) 2026 Quenda"
#define CADCLEAN_INTERNAL_NAME "cadclean"
#define CADCLEAN_ORIGINAL_FILENAME "cadclean.exe"
