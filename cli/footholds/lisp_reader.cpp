/*
 * Reads AutoLISP bytes in one forward pass with an explicit stack of open lists instead of
 * recursion, reporting each list's opening and each finished form to a LispListener. A Reader owns
 * the position, the frame stack and one shared stack of pending quote positions; each frame
 * remembers where its own pending quotes begin, so a quote attaches to the next form finished in
 * the same list. Characters are stepped over one or two bytes at a time, depending on the encoding
 * that guessEncoding picks from the bytes. The first problem stops the pass, after which lists
 * still open are closed at the stopping point and reported.
 */
#include "cli/footholds/lisp_reader.h"

#include <vector>

namespace {

// Lead bytes run from 0x81 to 0xFE; trail bytes from 0x40 to 0xFE except 0x7F, a range that
// includes ASCII such as '\\' (0x5C) and '|' (0x7C).
bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Exactly the characters step() sends elsewhere, so readAtom always consumes at least its first
// character and the main loop always advances.
bool endsAtom(char c) {
    return isSpace(c) || c == '(' || c == ')' || c == '\'' || c == '"' || c == ';';
}

// Nothing listens: the reading only says whether the bytes balance.
class NoListener : public LispListener {
  public:
    void listOpened(std::size_t) override {}
    void formRead(const LispFormRead&) override {}
};

class Reader {
  public:
    Reader(std::string_view bytes, LispEncoding encoding, LispListener& listener)
        : bytes_(bytes), encoding_(encoding), listener_(listener) {}

    LispReading read() {
        // The bottom frame stands for the top level and is never popped, so frames_.back() is
        // always valid and frames_.size() - 1 is the nesting depth.
        frames_.push_back(Frame{0, 0});
        while (position_ < bytes_.size() && reading_.whole)
            step();
        // An unclosed list is blamed on its innermost '('.
        if (reading_.whole && frames_.size() > 1)
            fail("a list is not closed", frames_.back().begin);
        if (reading_.whole && pendingQuotes() > 0)
            fail("a quote quotes nothing", quotes_.back());
        // What was read before a problem still counts for what the file holds
        // (AutoCAD runs the expressions before it): lists left open end there.
        while (frames_.size() > 1) {
            const Frame open = frames_.back();
            frames_.pop_back();
            // Truncating to the parent's quoteBase drops the closed frame's pending quotes and the
            // parent's too, so finish sees none and every list closed here is reported unquoted.
            quotes_.resize(frames_.back().quoteBase);
            LispFormRead list;
            list.kind = LispFormRead::Kind::list;
            list.begin = open.begin;
            // Each such list ends at position_, where reading stopped, not one past a ')'.
            list.end = position_;
            finish(list);
        }
        return std::move(reading_);
    }

  private:
    // A list being read (the bottom frame is the top level), and where its
    // quotes waiting for their form start in quotes_.
    struct Frame {
        std::size_t begin;
        std::size_t quoteBase;
    };

    // Quotes read in the current list that no form has taken yet.
    std::size_t pendingQuotes() const { return quotes_.size() - frames_.back().quoteBase; }

    // The length of the character at `at`: a code page 936 pair is one.
    std::size_t characterLength(std::size_t at) const {
        // A pair needs both bytes present and a valid trail byte; otherwise the lead byte alone is
        // one character. Because a trail byte goes with its lead, 0xB5 0x5C never starts an escape
        // in a string, and 0xB5 0x7C before ';' never ends a block comment.
        if (encoding_ == LispEncoding::codePage936 && at + 1 < bytes_.size() &&
            isLeadByte(static_cast<unsigned char>(bytes_[at])) &&
            isTrailByte(static_cast<unsigned char>(bytes_[at + 1])))
            return 2;
        return 1;
    }

    // Every caller returns right after and the loops check whole, so only the first problem is
    // recorded.
    void fail(const char* problem, std::size_t at) {
        reading_.whole = false;
        reading_.problem = problem;
        reading_.problemAt = at;
    }

    void step() {
        const char c = bytes_[position_];
        if (isSpace(c)) {
            ++position_;
        } else if (c == ';') {
            skipComment();
        } else if (c == '(') {
            // The frame's quoteBase is taken after any quotes before the '(', so those quotes stay
            // with the enclosing list and, when this list closes, quote it.
            listener_.listOpened(position_);
            frames_.push_back(Frame{position_++, quotes_.size()});
        } else if (c == ')') {
            closeList();
        } else if (c == '\'') {
            // A quote only records its position; it waits, across whitespace and comments, for the
            // next form finished in the same list.
            quotes_.push_back(position_++);
        } else if (c == '"') {
            readString();
        } else {
            readAtom();
        }
    }

    void skipComment() {
        const std::size_t start = position_;
        // ";|" opens a block comment that ends at the first "|;" met at a character start;
        // anything else is a line comment.
        if (position_ + 1 < bytes_.size() && bytes_[position_ + 1] == '|') {
            position_ += 2;
            while (position_ < bytes_.size()) {
                if (bytes_[position_] == '|' && position_ + 1 < bytes_.size() && bytes_[position_ + 1] == ';') {
                    position_ += 2;
                    return;
                }
                position_ += characterLength(position_);
            }
            fail("a ;| comment is not closed", start);
            return;
        }
        // The newline is left for step() to skip as space; a line comment at the end of the bytes
        // simply ends there.
        while (position_ < bytes_.size() && bytes_[position_] != '\n')
            position_ += characterLength(position_);
    }

    void closeList() {
        // Only the bottom frame is left, so this ')' has no matching '('.
        if (frames_.size() == 1) {
            fail("a ) closes no list", position_);
            return;
        }
        // A quote directly before ')', as in (a '), has nothing to quote.
        if (pendingQuotes() > 0) {
            fail("a quote quotes nothing", quotes_.back());
            return;
        }
        LispFormRead list;
        list.kind = LispFormRead::Kind::list;
        list.begin = frames_.back().begin;
        // end is one past the ')'; popping before finish gives the list the quotes and depth of
        // the list it lies in.
        list.end = ++position_;
        frames_.pop_back();
        finish(list);
    }

    void readString() {
        LispFormRead string;
        string.kind = LispFormRead::Kind::string;
        string.begin = position_++;
        // text_ is reused for every string, so the pointer handed to the listener is valid only
        // during that formRead call.
        text_.clear();
        while (position_ < bytes_.size() && bytes_[position_] != '"') {
            // A backslash as the last byte is taken as a plain character, and the string then
            // fails as not closed.
            if (bytes_[position_] == '\\' && position_ + 1 < bytes_.size()) {
                readEscape(text_);
                continue;
            }
            const std::size_t length = characterLength(position_);
            text_.append(bytes_.substr(position_, length));
            position_ += length;
        }
        if (position_ >= bytes_.size()) {
            fail("a string is not closed", string.begin);
            return;
        }
        string.end = ++position_;
        string.text = &text_;
        finish(string);
    }

    // AutoLISP's escapes: \\ \" \e \n \r \t and \nnn in octal; any other
    // character after the backslash stands for itself.
    void readEscape(std::string& text) {
        ++position_;
        const char c = bytes_[position_];
        // At most three octal digits, keeping the low byte: \101 gives 'A' (65) and \777 gives 511
        // & 0xFF = 255.
        if (c >= '0' && c <= '7') {
            int value = 0;
            std::size_t digits = 0;
            while (digits < 3 && position_ < bytes_.size() && bytes_[position_] >= '0' && bytes_[position_] <= '7') {
                value = value * 8 + (bytes_[position_] - '0');
                ++position_;
                ++digits;
            }
            text += static_cast<char>(value & 0xFF);
            return;
        }
        switch (c) {
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'e':
                text += '\x1B';
                break;
            default: {
                // Any other character, including '\\' and '"', stands for itself, a code page 936
                // pair taken whole.
                const std::size_t length = characterLength(position_);
                text.append(bytes_.substr(position_, length));
                position_ += length;
                return;
            }
        }
        ++position_;
    }

    void readAtom() {
        LispFormRead atom;
        atom.kind = LispFormRead::Kind::symbol;
        atom.begin = position_;
        // Numbers and a lone '.' come out as symbols too.
        while (position_ < bytes_.size() && !endsAtom(bytes_[position_]))
            position_ += characterLength(position_);
        atom.end = position_;
        atom.symbol = bytes_.substr(atom.begin, atom.end - atom.begin);
        finish(atom);
    }

    // A form read whole, quoted by the quotes waiting before it in the list it
    // belongs to.
    void finish(LispFormRead& form) {
        // Uses the quotes pending in the list that holds this form: ''(a) at the top level gets
        // quotes 2 and quotedFrom the first quote's offset.
        const std::size_t base = frames_.back().quoteBase;
        form.quotes = quotes_.size() - base;
        form.quotedFrom = form.quotes > 0 ? quotes_[base] : form.begin;
        form.depth = frames_.size() - 1;
        // Consumed quotes are dropped so the next form in the list starts unquoted.
        quotes_.resize(base);
        listener_.formRead(form);
    }

    std::string_view bytes_;
    LispEncoding encoding_;
    LispListener& listener_;
    std::size_t position_ = 0;
    std::vector<Frame> frames_;
    std::vector<std::size_t> quotes_;  // every quote waiting for its form, the open lists' in order
    std::string text_;                 // the string being read
    LispReading reading_;
};

// The length of the UTF-8 sequence starting with `c`, 0 for a byte no sequence starts with.
std::size_t utf8SequenceLength(unsigned char c) {
    // Lead bytes 0xC0, 0xC1 and above 0xF4 are refused, as are bare continuation bytes 0x80 to
    // 0xBF.
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

}  // namespace

LispEncoding guessEncoding(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return LispEncoding::utf8;
    bool beyondAscii = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(static_cast<unsigned char>(bytes[i]));
        // A bad lead byte, a truncated sequence or a wrong continuation byte means the bytes are
        // not UTF-8, so code page 936 is taken.
        if (length == 0 || i + length > bytes.size())
            return LispEncoding::codePage936;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return LispEncoding::codePage936;
        }
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    // Pure ASCII reads the same either way and is reported as code page 936.
    return beyondAscii ? LispEncoding::utf8 : LispEncoding::codePage936;
}

LispReading readLisp(std::string_view bytes, LispEncoding encoding, LispListener& listener) {
    return Reader(bytes, encoding, listener).read();
}

LispReading readLisp(std::string_view bytes, LispEncoding encoding) {
    NoListener nobody;
    return readLisp(bytes, encoding, nobody);
}
