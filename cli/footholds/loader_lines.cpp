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

bool isSymbol(const LispForm& form, const char* name) {
    return form.kind == LispForm::Kind::symbol && asciiLowerCase(form.text) == name;
}

// The list a call is, when `form` is a call: its head a symbol.
const std::string* calledFunction(const LispForm& form) {
    if (form.kind != LispForm::Kind::list || form.items.empty() || form.items.front().kind != LispForm::Kind::symbol)
        return nullptr;
    return &form.items.front().text;
}

bool isLoaderCall(const LispForm& form) {
    const std::string* function = calledFunction(form);
    return function && contains(std::begin(kLoaderFunctions), std::end(kLoaderFunctions), asciiLowerCase(*function));
}

bool readInteger(const LispForm& form, int& value) {
    if (form.kind != LispForm::Kind::symbol || form.text.empty() || form.text.size() > 6)
        return false;
    std::size_t at = form.text[0] == '+' ? 1 : 0;
    if (at == form.text.size())
        return false;
    value = 0;
    for (; at < form.text.size(); ++at) {
        if (form.text[at] < '0' || form.text[at] > '9')
            return false;
        value = value * 10 + (form.text[at] - '0');
    }
    return true;
}

// The list a quote holds: '(...) or (quote (...)).
const LispForm* quotedList(const LispForm& form) {
    const LispForm* inner = nullptr;
    if (form.kind == LispForm::Kind::quoted && !form.items.empty())
        inner = &form.items.front();
    else if (form.kind == LispForm::Kind::list && form.items.size() == 2 && isSymbol(form.items[0], "quote"))
        inner = &form.items[1];
    return inner && inner->kind == LispForm::Kind::list ? inner : nullptr;
}

// A character code as vl-list->string and chr take it: one byte of the file's
// code page.
bool appendCode(const LispForm& form, std::string& text) {
    int code = 0;
    if (!readInteger(form, code) || code < 1 || code > 255)
        return false;
    text += static_cast<char>(code);
    return true;
}

// What an expression that names a file evaluates to, when it can be known
// without running anything.
struct NameValue {
    bool known = false;
    std::string text;
    bool codes = false;  // spelled in character codes
};

NameValue evaluateName(const LispForm& form);

NameValue fromCodes(const LispForm& call) {
    NameValue value;
    const std::string function = asciiLowerCase(call.items.front().text);
    if (function == "chr") {
        value.known = call.items.size() == 2 && appendCode(call.items[1], value.text);
    } else if (function == "vl-list->string" && call.items.size() == 2) {
        const LispForm* codes = quotedList(call.items[1]);
        value.known = codes != nullptr && !codes->items.empty() &&
                      std::all_of(codes->items.begin(), codes->items.end(),
                                  [&](const LispForm& code) { return appendCode(code, value.text); });
    }
    value.codes = value.known;
    return value;
}

NameValue evaluateName(const LispForm& form) {
    NameValue value;
    if (form.kind == LispForm::Kind::string) {
        value.known = true;
        value.text = form.text;
        return value;
    }
    const std::string* function = calledFunction(form);
    if (!function)
        return value;
    const std::string name = asciiLowerCase(*function);
    if (name == "chr" || name == "vl-list->string")
        return fromCodes(form);
    if (name == "strcat") {
        value.known = true;
        for (std::size_t i = 1; i < form.items.size() && value.known; ++i) {
            const NameValue part = evaluateName(form.items[i]);
            value.known = part.known;
            value.text += part.text;
            value.codes = value.codes || part.codes;
        }
        return value;
    }
    // findfile and its kin return the path of the name they are given.
    if (isLoaderCall(form) && form.items.size() >= 2)
        return evaluateName(form.items[1]);
    return value;
}

void addName(LoaderExpression& expression, const std::string& name) {
    if (std::find(expression.names.begin(), expression.names.end(), name) == expression.names.end())
        expression.names.push_back(name);
}

// Looks through a form for loader calls; true when one of them is a loader.
bool collectLoaders(const LispForm& form, const LineIndex& lines, LoaderExpression& expression) {
    bool found = false;
    if (isLoaderCall(form)) {
        bool loader = false;
        std::vector<std::string> names;
        for (std::size_t i = 1; i < form.items.size(); ++i) {
            const NameValue value = evaluateName(form.items[i]);
            if (!value.known)
                continue;
            names.push_back(value.text);
            loader = loader || value.codes || isWormName(value.text);
            expression.spelledInCodes = expression.spelledInCodes || value.codes;
        }
        if (loader) {
            if (expression.line == 0)
                expression.line = lines.lineOf(form.begin);
            for (const std::string& name : names)
                addName(expression, name);
            found = true;
        }
    }
    for (const LispForm& item : form.items)
        found = collectLoaders(item, lines, expression) || found;
    return found;
}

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

std::vector<LoaderExpression> findLoaders(std::string_view bytes, const LispReading& reading) {
    const LineIndex lines(bytes);
    std::vector<LoaderExpression> found;
    for (const LispForm& form : reading.forms) {
        LoaderExpression expression;
        if (!collectLoaders(form, lines, expression))
            continue;
        expression.begin = form.begin;
        expression.end = form.end;
        found.push_back(std::move(expression));
    }
    return found;
}
