// A reader of AutoLISP source as AutoCAD reads it: strings with their escapes,
// ";" line comments and ";| |;" block comments, quotes, and the top-level
// expressions with the bytes each spans. It evaluates nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How the bytes of a file are characters: code page 936 (a lead byte and the byte
// after it are one character, whatever that byte is) or UTF-8.
enum class LispEncoding { codePage936, utf8 };

// UTF-8 when the file starts with its byte-order mark or is valid UTF-8 with a
// character beyond ASCII; code page 936 otherwise.
LispEncoding guessEncoding(std::string_view bytes);

struct LispForm {
    enum class Kind { list, string, symbol, quoted };
    Kind kind = Kind::symbol;
    std::size_t begin = 0;  // the form's bytes: [begin, end)
    std::size_t end = 0;
    std::string text;             // symbol or number: as written; string: its characters, escapes read
    std::vector<LispForm> items;  // list: its elements; quoted: the form quoted
};

struct LispReading {
    std::vector<LispForm> forms;  // the top-level expressions, in order; when not whole, those read
                                  // up to the problem, a list left open ending there
    bool whole = true;            // every list closed, nothing closed that was not open, no open string or comment
    std::string problem;          // why not whole
    std::size_t problemAt = 0;    // the byte where the problem shows
};

LispReading readLisp(std::string_view bytes, LispEncoding encoding);
LispReading readLisp(std::string_view bytes);

// The 1-based line of a byte.
class LineIndex {
  public:
    explicit LineIndex(std::string_view bytes);
    std::size_t lineOf(std::size_t offset) const;
    // The line's bytes, without its line end.
    std::string_view line(std::size_t number) const;

  private:
    std::string_view bytes_;
    std::vector<std::size_t> starts_;
};
