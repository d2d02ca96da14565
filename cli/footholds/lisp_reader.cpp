#include "cli/footholds/lisp_reader.h"

#include <algorithm>

namespace {

// Lists nested deeper than this are still read for balance, but their elements
// are not kept: nothing AutoCAD ships nests so deep, and hostile input must not
// exhaust the stack of whoever walks the forms.
constexpr std::size_t kKeptDepth = 200;

bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool endsAtom(char c) {
    return isSpace(c) || c == '(' || c == ')' || c == '\'' || c == '"' || c == ';';
}

class Reader {
  public:
    Reader(std::string_view bytes, LispEncoding encoding) : bytes_(bytes), encoding_(encoding) {}

    LispReading read() {
        frames_.push_back(Frame{});
        while (position_ < bytes_.size() && reading_.whole)
            step();
        if (reading_.whole && frames_.size() > 1)
            fail("a list is not closed", frames_.back().form.begin);
        if (reading_.whole && !frames_.back().pendingQuotes.empty())
            fail("a quote quotes nothing", frames_.back().pendingQuotes.back());
        // What was read before a problem still counts for what the file holds
        // (AutoCAD runs the expressions before it): lists left open end there.
        while (frames_.size() > 1) {
            LispForm open = std::move(frames_.back().form);
            open.end = position_;
            frames_.pop_back();
            frames_.back().pendingQuotes.clear();
            finish(std::move(open));
        }
        reading_.forms = std::move(frames_.front().form.items);
        return std::move(reading_);
    }

  private:
    struct Frame {
        LispForm form;                           // the list being read (the bottom frame holds the top level)
        std::vector<std::size_t> pendingQuotes;  // where each quote waiting for its form starts
    };

    // The length of the character at `at`: a code page 936 pair is one.
    std::size_t characterLength(std::size_t at) const {
        if (encoding_ == LispEncoding::codePage936 && at + 1 < bytes_.size() &&
            isLeadByte(static_cast<unsigned char>(bytes_[at])) &&
            isTrailByte(static_cast<unsigned char>(bytes_[at + 1])))
            return 2;
        return 1;
    }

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
            Frame frame;
            frame.form.kind = LispForm::Kind::list;
            frame.form.begin = position_++;
            frames_.push_back(std::move(frame));
        } else if (c == ')') {
            closeList();
        } else if (c == '\'') {
            frames_.back().pendingQuotes.push_back(position_++);
        } else if (c == '"') {
            readString();
        } else {
            readAtom();
        }
    }

    void skipComment() {
        const std::size_t start = position_;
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
        while (position_ < bytes_.size() && bytes_[position_] != '\n')
            position_ += characterLength(position_);
    }

    void closeList() {
        if (frames_.size() == 1) {
            fail("a ) closes no list", position_);
            return;
        }
        if (!frames_.back().pendingQuotes.empty()) {
            fail("a quote quotes nothing", frames_.back().pendingQuotes.back());
            return;
        }
        LispForm list = std::move(frames_.back().form);
        list.end = ++position_;
        frames_.pop_back();
        finish(std::move(list));
    }

    void readString() {
        LispForm string;
        string.kind = LispForm::Kind::string;
        string.begin = position_++;
        while (position_ < bytes_.size() && bytes_[position_] != '"') {
            if (bytes_[position_] == '\\' && position_ + 1 < bytes_.size()) {
                readEscape(string.text);
                continue;
            }
            const std::size_t length = characterLength(position_);
            string.text.append(bytes_.substr(position_, length));
            position_ += length;
        }
        if (position_ >= bytes_.size()) {
            fail("a string is not closed", string.begin);
            return;
        }
        string.end = ++position_;
        finish(std::move(string));
    }

    // AutoLISP's escapes: \\ \" \e \n \r \t and \nnn in octal; any other
    // character after the backslash stands for itself.
    void readEscape(std::string& text) {
        ++position_;
        const char c = bytes_[position_];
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
                const std::size_t length = characterLength(position_);
                text.append(bytes_.substr(position_, length));
                position_ += length;
                return;
            }
        }
        ++position_;
    }

    void readAtom() {
        LispForm atom;
        atom.kind = LispForm::Kind::symbol;
        atom.begin = position_;
        while (position_ < bytes_.size() && !endsAtom(bytes_[position_]))
            position_ += characterLength(position_);
        atom.end = position_;
        atom.text = std::string(bytes_.substr(atom.begin, atom.end - atom.begin));
        finish(std::move(atom));
    }

    // A form read whole: quoted by the quotes waiting before it, then kept in
    // the list it belongs to.
    void finish(LispForm form) {
        Frame& parent = frames_.back();
        while (!parent.pendingQuotes.empty()) {
            LispForm quoted;
            quoted.kind = LispForm::Kind::quoted;
            quoted.begin = parent.pendingQuotes.back();
            quoted.end = form.end;
            quoted.items.push_back(std::move(form));
            form = std::move(quoted);
            parent.pendingQuotes.pop_back();
        }
        if (frames_.size() <= kKeptDepth)
            parent.form.items.push_back(std::move(form));
    }

    std::string_view bytes_;
    LispEncoding encoding_;
    std::size_t position_ = 0;
    std::vector<Frame> frames_;
    LispReading reading_;
};

// The length of the UTF-8 sequence starting with `c`, 0 for a byte no sequence starts with.
std::size_t utf8SequenceLength(unsigned char c) {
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
        if (length == 0 || i + length > bytes.size())
            return LispEncoding::codePage936;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return LispEncoding::codePage936;
        }
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii ? LispEncoding::utf8 : LispEncoding::codePage936;
}

LispReading readLisp(std::string_view bytes, LispEncoding encoding) {
    return Reader(bytes, encoding).read();
}

LispReading readLisp(std::string_view bytes) {
    return readLisp(bytes, guessEncoding(bytes));
}

LineIndex::LineIndex(std::string_view bytes) : bytes_(bytes) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            starts_.push_back(i + 1);
    }
}

std::size_t LineIndex::lineOf(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

std::string_view LineIndex::line(std::size_t number) const {
    if (number == 0 || number > starts_.size())
        return std::string_view();
    const std::size_t start = starts_[number - 1];
    std::size_t end = number < starts_.size() ? starts_[number] - 1 : bytes_.size();
    if (end > start && bytes_[end - 1] == '\r')
        --end;
    return bytes_.substr(start, end - start);
}
