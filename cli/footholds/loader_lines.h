// Loaders among AutoLISP expressions: calls of load, vl-file-copy, findfile,
// vl-load-all or startapp with a name spelled in character codes, or with a
// plain name the worms use (the scan's target names, logo.gif, acadapp).
// AutoCAD's own support files spell every name as a plain string and load
// their own .fas, .vlx and .arx files by those names: no loaders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/footholds/lisp_reader.h"

// A top-level expression that holds at least one loader.
struct LoaderExpression {
    std::size_t begin = 0;  // the top-level expression's bytes: [begin, end)
    std::size_t end = 0;
    std::size_t callBegin = 0;       // where its first loader call starts
    std::size_t line = 0;            // the line of that call
    std::vector<std::string> names;  // what its loaders name, decoded, in order, each once
    bool spelledInCodes = false;     // a name was spelled in character codes
};

// A name longer than this names no file (Windows' longest path is 32,767
// characters): such a text is not followed, so that names built of names do not
// grow without end.
constexpr std::size_t kLongestName = 32767;

struct LoaderReading {
    std::vector<LoaderExpression> loaders;  // the top-level expressions that hold loaders, in file order
    LispReading reading;                    // whether the file read whole
};

// The loaders of a file's bytes, read in one pass: each list is judged when it
// ends, from what its elements were, so nothing recurses on the nesting and
// nothing of an expression is kept once it has ended.
LoaderReading findLoaders(std::string_view bytes, LispEncoding encoding);

// True for a plain name a worm loads or copies: a target name, logo.gif,
// acadapp as LISP (no extension, .lsp, .fas or .vlx; acadapp.arx was AutoCAD's
// own), and a target's name without its extension (load tries .vlx, .fas and
// .lsp). Only the name after the last \ or / counts.
bool isWormName(const std::string& name);
