// What the audit makes of one file in a support folder, and how a support file
// is rid of its loaders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/footholds/file_format.h"
#include "cli/footholds/findings.h"
#include "cli/footholds/loader_lines.h"

// Turns a file's text (code page 936 bytes) into UTF-8 for a report.
using TextToUtf8 = std::string (*)(std::string_view bytes);

// AutoLISP source that AutoCAD loads from a support folder: *.lsp and *.mnl.
bool isLispSourceName(const std::string& name);

// The foothold a support folder's file is, if it is one: compiled LISP under a
// foreign name, or LISP source holding loaders. `start` is its first bytes, at
// least kSniffBytes of them; `bytes` the whole file for LISP source (empty
// otherwise). Paths and names are code page 936; the foothold's texts UTF-8.
std::optional<Foothold> examineSupportFile(const std::string& place,
                                           const std::string& name,
                                           std::string_view start,
                                           std::string_view bytes,
                                           const std::string& sha256,
                                           TextToUtf8 toUtf8);

// A support file without its loaders, or why it cannot be given.
struct RepairedText {
    bool repaired = false;
    std::string bytes;
    std::string refusal;  // why not: one sentence
};

// `bytes` without exactly the top-level expressions that hold loaders, and
// without what they alone needed: a line that held nothing else goes whole,
// with its line end; blanks between kept code and a removed expression on one
// line go with it; an expression that ends the file's last line takes the line
// end after it (write-line brings its own), and one on a last line without a
// line end takes the line end before it. Every other byte stays as it is.
// Refused when the file does not read whole, holds no loader, or would not
// read whole afterwards.
RepairedText withoutLoaders(std::string_view bytes);
