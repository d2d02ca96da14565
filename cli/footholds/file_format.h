// What a file holds, by its first bytes whatever its name, and which names go
// with which contents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ContentFormat { other, fas, vlx, protectedLisp, gif };

// How many first bytes sniffContent needs to tell every format apart.
constexpr std::size_t kSniffBytes = 128;

// The format of a file whose first bytes are `start` (as many as kSniffBytes,
// fewer for a shorter file).
ContentFormat sniffContent(std::string_view start);

// A .fas, a .vlx or a protected LISP file: code AutoCAD runs that no person reads.
bool isCompiledLisp(ContentFormat format);

// "compiled LISP (.fas)": what a format is, for evidence.
const char* formatDescription(ContentFormat format);

// True when a file holding compiled LISP bears a name that does not say so:
// logo.gif holding VRTLIB-1. A .fas holds FAS, a .vlx VLX, and an old protected
// LISP file kept its .lsp or .mnl name.
bool compiledUnderForeignName(const std::string& name, ContentFormat format);

// The extension of a file name, lower case, without its dot ("" for none).
std::string lowerExtension(const std::string& name);
