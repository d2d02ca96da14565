#include "cli/footholds/loader_lines.h"

#include <algorithm>
#include <iterator>

#include "cli/footholds/file_format.h"
#include "cli/text/ascii.h"
#include "engine/target_names.h"

namespace {

constexpr const char* kLoaderFunctions[] = {"load", "vl-file-copy", "findfile", "vl-load-all", "startapp"};

// Extensions `load` tries for a name given without one.
constexpr const char* kLoadableExtensions[] = {"lsp", "fas", "vlx"};

// Names the worms use besides the scan's targets: a file, and a name with any
// of the loadable extensions or none.
constexpr const char* kWormFileNames[] = {"logo.gif"};
constexpr const char* kWormStems[] = {"acadapp"};

bool contains(const char* const* begin, const char* const* end, const std::string& text) {
    return std::any_of(begin, end, [&](const char* name) { return text == name; });
}

std::string stemOf(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool isLoaderFunction(const std::string& name) {
    return contains(std::begin(kLoaderFunctions), std::end(kLoaderFunctions), name);
}

// A character code as vl-list->string and chr take it, one byte of the file's
// code page: a plain integer from 1 to 255; -1 for anything else.
int characterCode(std::string_view symbol) {
    std::size_t at = !symbol.empty() && symbol[0] == '+' ? 1 : 0;
    if (at == symbol.size() || symbol.size() > 6)
        return -1;
    int value = 0;
    for (; at < symbol.size(); ++at) {
        if (symbol[at] < '0' || symbol[at] > '9')
            return -1;
        value = value * 10 + (symbol[at] - '0');
    }
    return value >= 1 && value <= 255 ? value : -1;
}

// What an expression that names a file evaluates to, when it can be known
// without running anything.
struct NameValue {
    bool known = false;
    std::string text;
    bool codes = false;  // spelled in character codes
};

// A form as the list it lies in sees it.
struct Item {
    NameValue value;
    bool plainSymbol = false;  // a symbol, unquoted
    std::string symbol;        // then its name, in lower case
    int code = -1;             // then the character code it is, if one
    bool listOfCodes = false;  // (...) of character codes only, at least one
    bool quotedCodes = false;  // '(...) or (quote (...)) of such a list
    std::string codes;         // then what they spell
};

// What the first element of a list makes of it.
enum class Head { none, loader, strcat, chr, listToString, quote, other };

Head headOf(const Item& first) {
    if (!first.plainSymbol)
        return Head::other;
    const std::string& name = first.symbol;
    if (isLoaderFunction(name))
        return Head::loader;
    if (name == "strcat")
        return Head::strcat;
    if (name == "chr")
        return Head::chr;
    if (name == "vl-list->string")
        return Head::listToString;
    if (name == "quote")
        return Head::quote;
    return Head::other;
}

// A loader call found: where it starts and the names it gives.
struct LoaderCall {
    std::size_t begin;
    std::vector<std::string> names;
    bool codes;
};

// A list being read, judged element by element as they end.
struct Frame {
    std::size_t begin = 0;
    std::size_t count = 0;  // elements so far
    Head head = Head::none;
    NameValue value;       // what the call evaluates to so far (strcat, chr, vl-list->string, a loader)
    bool allCodes = true;  // every element so far a character code
    std::string codes;     // what they spell
    std::string quoted;    // (quote (...)): what the quoted codes spell
    bool quotesCodes = false;
    std::vector<std::string> names;  // a loader call: the names it is given
    bool loader = false;             // one of them is spelled in codes or is a worm's
    bool namesInCodes = false;
};

void append(NameValue& value, const NameValue& part) {
    value.known = value.known && part.known && value.text.size() + part.text.size() <= kLongestName;
    if (value.known)
        value.text += part.text;
    value.codes = value.codes || part.codes;
}

// The line of a byte, counted forward from the last one asked: the bytes are
// walked once, as loaders are found in file order.
class LineCounter {
  public:
    explicit LineCounter(std::string_view bytes) : bytes_(bytes) {}

    std::size_t lineOf(std::size_t offset) {
        for (; at_ < offset && at_ < bytes_.size(); ++at_)
            line_ += bytes_[at_] == '\n' ? 1 : 0;
        return line_;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

class LoaderFinder : public LispListener {
  public:
    explicit LoaderFinder(std::string_view bytes) : lines_(bytes) {}

    void listOpened(std::size_t begin) override {
        frames_.emplace_back();
        frames_.back().begin = begin;
    }

    void formRead(const LispFormRead& form) override {
        Item item = form.kind == LispFormRead::Kind::list ? closeList() : atomItem(form);
        // A quoted form evaluates to nothing but itself: a list quoted once is
        // what vl-list->string takes.
        if (form.quotes > 0) {
            Item quoted;
            quoted.quotedCodes = form.quotes == 1 && item.listOfCodes;
            if (quoted.quotedCodes)
                quoted.codes = std::move(item.codes);
            item = std::move(quoted);
        }
        if (form.depth == 0)
            endExpression(form.quotedFrom, form.end);
        else
            addItem(frames_.back(), std::move(item));
    }

    std::vector<LoaderExpression> take() { return std::move(found_); }

  private:
    static Item atomItem(const LispFormRead& form) {
        Item item;
        if (form.kind == LispFormRead::Kind::string) {
            item.value.known = form.text->size() <= kLongestName;
            if (item.value.known)
                item.value.text = *form.text;
            return item;
        }
        item.plainSymbol = true;
        item.symbol = form.symbol.size() <= kLongestName ? asciiLowerCase(form.symbol) : std::string();
        item.code = characterCode(form.symbol);
        return item;
    }

    static void addItem(Frame& frame, Item item) {
        const std::size_t index = frame.count++;
        frame.allCodes = frame.allCodes && item.code > 0 && frame.codes.size() < kLongestName;
        if (frame.allCodes)
            frame.codes += static_cast<char>(item.code);
        if (index == 0) {
            frame.head = headOf(item);
            frame.value.known = frame.head == Head::strcat;
            return;
        }
        switch (frame.head) {
            case Head::strcat:
                append(frame.value, item.value);
                break;
            case Head::chr:
                frame.value.known = index == 1 && item.code > 0;
                frame.value.codes = frame.value.known;
                frame.value.text = frame.value.known ? std::string(1, static_cast<char>(item.code)) : std::string();
                break;
            case Head::listToString:
                frame.value.known = index == 1 && item.quotedCodes;
                frame.value.codes = frame.value.known;
                frame.value.text = frame.value.known ? std::move(item.codes) : std::string();
                break;
            case Head::quote:
                frame.quotesCodes = index == 1 && item.listOfCodes;
                frame.quoted = frame.quotesCodes ? std::move(item.codes) : std::string();
                break;
            case Head::loader:
                addArgument(frame, index, std::move(item.value));
                break;
            default:
                break;
        }
    }

    // An argument of a loader call; findfile and its kin return the path of
    // the name they are given.
    static void addArgument(Frame& frame, std::size_t index, NameValue value) {
        if (!value.known)
            return;
        frame.loader = frame.loader || value.codes || isWormName(value.text);
        frame.namesInCodes = frame.namesInCodes || value.codes;
        frame.names.push_back(value.text);
        if (index == 1)
            frame.value = std::move(value);
    }

    // A list that ended: a loader call is noted, and what the list is to the
    // list it lies in is given back.
    Item closeList() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.head == Head::loader && frame.loader)
            calls_.push_back(LoaderCall{frame.begin, std::move(frame.names), frame.namesInCodes});
        Item item;
        if (frame.head == Head::loader && frame.count < 2)
            frame.value.known = false;
        if (frame.head != Head::none && frame.head != Head::other && frame.head != Head::quote)
            item.value = std::move(frame.value);
        item.quotedCodes = frame.head == Head::quote && frame.count == 2 && frame.quotesCodes;
        if (item.quotedCodes)
            item.codes = std::move(frame.quoted);
        item.listOfCodes = frame.allCodes && frame.count > 0;
        if (item.listOfCodes)
            item.codes = std::move(frame.codes);
        return item;
    }

    void endExpression(std::size_t begin, std::size_t end) {
        if (calls_.empty())
            return;
        // Lists end inner first; the calls are told in the order they start.
        std::stable_sort(calls_.begin(), calls_.end(),
                         [](const LoaderCall& a, const LoaderCall& b) { return a.begin < b.begin; });
        LoaderExpression expression;
        expression.begin = begin;
        expression.end = end;
        expression.callBegin = calls_.front().begin;
        expression.line = lines_.lineOf(expression.callBegin);
        for (LoaderCall& call : calls_) {
            expression.spelledInCodes = expression.spelledInCodes || call.codes;
            for (std::string& name : call.names) {
                if (std::find(expression.names.begin(), expression.names.end(), name) == expression.names.end())
                    expression.names.push_back(std::move(name));
            }
        }
        calls_.clear();
        found_.push_back(std::move(expression));
    }

    LineCounter lines_;
    std::vector<Frame> frames_;
    std::vector<LoaderCall> calls_;  // of the expression being read
    std::vector<LoaderExpression> found_;
};

}  // namespace

bool isWormName(const std::string& name) {
    const std::size_t separator = name.find_last_of("\\/");
    const std::string file = asciiLowerCase(separator == std::string::npos ? name : name.substr(separator + 1));
    if (file.empty())
        return false;
    const std::string extension = lowerExtension(file);
    const std::string stem = stemOf(file);
    const bool loadable =
        extension.empty() || contains(std::begin(kLoadableExtensions), std::end(kLoadableExtensions), extension);
    // acadapp.arx was AutoCAD's own application: only LISP under that name is the worm's.
    if (contains(std::begin(kWormFileNames), std::end(kWormFileNames), file) ||
        (loadable && contains(std::begin(kWormStems), std::end(kWormStems), stem)))
        return true;
    for (const char* target : kTargetNames) {
        if (file == target)
            return true;
        const std::string targetName = target;
        if (extension.empty() &&
            contains(std::begin(kLoadableExtensions), std::end(kLoadableExtensions), lowerExtension(targetName)) &&
            stem == stemOf(targetName))
            return true;
    }
    return false;
}

LoaderReading findLoaders(std::string_view bytes, LispEncoding encoding) {
    LoaderFinder finder(bytes);
    LoaderReading result;
    result.reading = readLisp(bytes, encoding, finder);
    result.loaders = finder.take();
    return result;
}
