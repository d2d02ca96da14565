#include "cli/footholds/file_format.h"

#include <algorithm>
#include <iterator>

#include "cli/text/ascii.h"

namespace {

// The signatures, longest first where one begins another ("FAS-FILE" is no
// prefix of the others, but keep the order of the design's list).
struct Signature {
    std::string_view bytes;
    ContentFormat format;
};

constexpr Signature kCompiledSignatures[] = {
    {"FAS4-FILE", ContentFormat::fas},
    {"FAS3-FILE", ContentFormat::fas},
    {"FAS2-FILE", ContentFormat::fas},
    {"FAS-FILE", ContentFormat::fas},
};

// A compiled .fas may start with a line break or a few blanks; no more than this.
constexpr std::size_t kFasLeadingBlanks = 64;

bool isBlankOrLineBreak(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ContentFormat sniffContent(std::string_view start) {
    if (startsWith(start, "VRTLIB-1"))
        return ContentFormat::vlx;
    if (startsWith(start, "AutoCAD PROTECTED LISP file"))
        return ContentFormat::protectedLisp;
    if (startsWith(start, "GIF8"))
        return ContentFormat::gif;
    std::size_t blanks = 0;
    while (blanks < start.size() && blanks <= kFasLeadingBlanks && isBlankOrLineBreak(start[blanks]))
        ++blanks;
    if (blanks > kFasLeadingBlanks)
        return ContentFormat::other;
    const std::string_view rest = start.substr(blanks);
    for (const Signature& signature : kCompiledSignatures) {
        if (startsWith(rest, signature.bytes))
            return signature.format;
    }
    return ContentFormat::other;
}

bool isCompiledLisp(ContentFormat format) {
    return format == ContentFormat::fas || format == ContentFormat::vlx || format == ContentFormat::protectedLisp;
}

const char* formatDescription(ContentFormat format) {
    switch (format) {
        case ContentFormat::fas:
            return "compiled LISP (.fas)";
        case ContentFormat::vlx:
            return "compiled LISP (.vlx)";
        case ContentFormat::protectedLisp:
            return "protected LISP";
        case ContentFormat::gif:
            return "a GIF image";
        case ContentFormat::other:
            break;
    }
    return "other";
}

std::string lowerExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    return asciiLowerCase(std::string_view(name).substr(dot + 1));
}

bool compiledUnderForeignName(const std::string& name, ContentFormat format) {
    const std::string extension = lowerExtension(name);
    switch (format) {
        case ContentFormat::fas:
            return extension != "fas";
        case ContentFormat::vlx:
            return extension != "vlx";
        case ContentFormat::protectedLisp:
            return extension != "lsp" && extension != "mnl";
        case ContentFormat::gif:
        case ContentFormat::other:
            break;
    }
    return false;
}
