// A reader of AutoLISP source as AutoCAD reads it: strings with their escapes,
// ";" line comments and ";| |;" block comments, quotes, and the forms with the
// bytes each spans, handed one by one to a listener as they end. It evaluates
// nothing and keeps no tree: what it holds grows with the lists still open,
// never with the file, and nothing in it recurses, however deep the nesting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How the bytes of a file are characters: code page 936 (a lead byte and the byte
// after it are one character, whatever that byte is) or UTF-8.
enum class LispEncoding { codePage936, utf8 };

// UTF-8 when the file starts with its byte-order mark or is valid UTF-8 with a
// character beyond ASCII; code page 936 otherwise.
LispEncoding guessEncoding(std::string_view bytes);

// A form the reader has read to its end.
struct LispFormRead {
    enum class Kind { list, string, symbol };
    Kind kind = Kind::symbol;
    std::size_t begin = 0;  // the form's own bytes: [begin, end), its quotes before begin
    std::size_t end = 0;
    std::size_t quotes = 0;             // how many quotes quote it: 'x is 1, ''x 2
    std::size_t quotedFrom = 0;         // where its first quote starts (begin when none)
    std::size_t depth = 0;              // the lists it lies in: 0 at the top level
    std::string_view symbol;            // symbol or number: as written
    const std::string* text = nullptr;  // string: its characters, escapes read
};

// What a reading tells as it goes: a list's "(" when read, then each form when
// it ends (a list after its elements), in file order.
class LispListener {
  public:
    virtual ~LispListener() = default;
    virtual void listOpened(std::size_t begin) = 0;
    virtual void formRead(const LispFormRead& form) = 0;
};

struct LispReading {
    bool whole = true;          // every list closed, nothing closed that was not open, no open string or comment
    std::string problem;        // why not whole
    std::size_t problemAt = 0;  // the byte where the problem shows
};

// Reads `bytes`, telling `listener`. When the bytes are not whole, what was read
// up to the problem still counts (AutoCAD runs the expressions before it): the
// lists left open end there, unquoted.
LispReading readLisp(std::string_view bytes, LispEncoding encoding, LispListener& listener);
// Only whether the bytes read whole, and why not.
LispReading readLisp(std::string_view bytes, LispEncoding encoding);
