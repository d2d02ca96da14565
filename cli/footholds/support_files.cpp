#include "cli/footholds/support_files.h"

#include "cli/text/ascii.h"

namespace {

// A line of evidence shows no more of a line than this: a worm's whole text
// may be one line.
constexpr std::size_t kShownLineBytes = 160;

// A file's text for the report: a UTF-8 file's as it is, any other's converted.
class FileText {
  public:
    FileText(LispEncoding encoding, TextToUtf8 toUtf8) : encoding_(encoding), toUtf8_(toUtf8) {}

    std::string utf8(std::string_view bytes) const {
        return printable(encoding_ == LispEncoding::utf8 ? std::string(bytes) : toUtf8_(bytes));
    }

    // The start of a line, never cut inside a character.
    std::string shownLine(std::string_view line) const {
        std::string text(line.substr(0, kShownLineBytes));
        if (line.size() > kShownLineBytes && encoding_ == LispEncoding::utf8) {
            while (!text.empty() && (static_cast<unsigned char>(line[text.size()]) & 0xC0) == 0x80)
                text.pop_back();
        } else if (line.size() > kShownLineBytes) {
            std::size_t i = 0;
            while (i < text.size())
                i += static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
            if (i > text.size())
                text.pop_back();
        }
        text.erase(text.find_last_not_of(" \t") + 1);
        text.erase(0, text.find_first_not_of(" \t"));
        return utf8(text) + (line.size() > kShownLineBytes ? " ..." : "");
    }

  private:
    LispEncoding encoding_;
    TextToUtf8 toUtf8_;
};

// The line a byte lies on, without its line end.
std::string_view lineAround(std::string_view bytes, std::size_t at) {
    const std::size_t before = at == 0 ? std::string_view::npos : bytes.rfind('\n', at - 1);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    std::size_t end = bytes.find('\n', at);
    end = end == std::string_view::npos ? bytes.size() : end;
    if (end > start && bytes[end - 1] == '\r')
        --end;
    return bytes.substr(start, end - start);
}

std::string loaderEvidence(std::string_view bytes, const std::vector<LoaderExpression>& loaders, const FileText& text) {
    std::string evidence;
    for (const LoaderExpression& loader : loaders) {
        if (!evidence.empty())
            evidence += "\n";
        evidence +=
            "line " + std::to_string(loader.line) + ": " + text.shownLine(lineAround(bytes, loader.callBegin)) + "\n";
        evidence += loader.spelledInCodes ? "decodes to: " : "names: ";
        for (std::size_t i = 0; i < loader.names.size(); ++i)
            evidence += (i > 0 ? ", " : "") + text.utf8(loader.names[i]);
    }
    return evidence;
}

struct Span {
    std::size_t begin;
    std::size_t end;
};

// Marks what goes with the loaders, as withoutLoaders says.
class Removal {
  public:
    explicit Removal(std::string_view bytes) : bytes_(bytes), removed_(bytes.size(), false) {}

    void expression(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && i < removed_.size(); ++i)
            removed_[i] = true;
    }

    void lines() {
        std::size_t start = 0;
        while (start < bytes_.size()) {
            std::size_t end = bytes_.find('\n', start);
            const bool hasLineEnd = end != std::string_view::npos;
            if (!hasLineEnd)
                end = bytes_.size();
            line(start, end, hasLineEnd);
            start = end + 1;
        }
    }

    std::string kept() const {
        std::string text;
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            if (!removed_[i])
                text += bytes_[i];
        }
        return text;
    }

  private:
    bool gone(std::size_t i) const { return removed_[i] || isBlankInLine(bytes_[i]); }

    void line(std::size_t start, std::size_t end, bool hasLineEnd) {
        bool any = false;
        bool all = true;
        for (std::size_t i = start; i < end; ++i) {
            any = any || removed_[i];
            all = all && gone(i);
        }
        if (!any)
            return;
        if (all) {
            expression(start, hasLineEnd ? end + 1 : end);
            if (!hasLineEnd)
                takeLineEndBefore(start);
            return;
        }
        for (std::size_t i = start; i < end;) {
            if (!removed_[i]) {
                ++i;
                continue;
            }
            std::size_t runEnd = i;
            while (runEnd < end && removed_[runEnd])
                ++runEnd;
            widen(start, end, Span{i, runEnd}, hasLineEnd);
            i = runEnd;
        }
    }

    // Blanks beside a removed run inside a line that keeps code.
    void widen(std::size_t lineStart, std::size_t lineEnd, Span run, bool hasLineEnd) {
        bool codeBefore = false;
        for (std::size_t i = lineStart; i < run.begin; ++i)
            codeBefore = codeBefore || !gone(i);
        std::size_t after = run.end;
        while (after < lineEnd && isBlankInLine(bytes_[after]) && !removed_[after])
            ++after;
        if (codeBefore) {
            std::size_t before = run.begin;
            while (before > lineStart && isBlankInLine(bytes_[before - 1]) && !removed_[before - 1])
                --before;
            expression(before, run.begin);
            // The file's last line ended by the run: the line end came with it.
            if (after == lineEnd) {
                expression(run.end, lineEnd);
                if (hasLineEnd && lineEnd + 1 == bytes_.size())
                    expression(lineEnd, lineEnd + 1);
            }
        } else {
            expression(run.end, after);
        }
    }

    // A last line without a line end that went whole: the line end before it
    // came with it, unless a removed expression already took one.
    void takeLineEndBefore(std::size_t lineStart) {
        if (lineStart == 0 || removed_[lineStart - 1])
            return;
        removed_[lineStart - 1] = true;
        if (lineStart >= 2 && bytes_[lineStart - 2] == '\r')
            removed_[lineStart - 2] = true;
    }

    std::string_view bytes_;
    std::vector<bool> removed_;
};

}  // namespace

bool isLispSourceName(const std::string& name) {
    const std::string extension = lowerExtension(name);
    return extension == "lsp" || extension == "mnl";
}

std::optional<Foothold> examineSupportFile(const std::string& place,
                                           const std::string& name,
                                           std::string_view start,
                                           std::string_view bytes,
                                           const std::string& sha256,
                                           TextToUtf8 toUtf8) {
    const ContentFormat format = sniffContent(start);
    if (compiledUnderForeignName(name, format)) {
        return makeFoothold(FootholdKind::disguisedCompiled, toUtf8(place),
                            std::string("holds ") + formatDescription(format) +
                                ", by its first bytes, under the name " + printable(toUtf8(name)),
                            sha256);
    }
    if (!isLispSourceName(name) || isCompiledLisp(format))
        return std::nullopt;
    const LispEncoding encoding = guessEncoding(bytes);
    const std::vector<LoaderExpression> loaders = findLoaders(bytes, encoding).loaders;
    if (loaders.empty())
        return std::nullopt;
    return makeFoothold(FootholdKind::supportFileLoader, toUtf8(place),
                        loaderEvidence(bytes, loaders, FileText(encoding, toUtf8)), sha256);
}

RepairedText withoutLoaders(std::string_view bytes) {
    RepairedText result;
    const LispEncoding encoding = guessEncoding(bytes);
    const LoaderReading found = findLoaders(bytes, encoding);
    if (!found.reading.whole) {
        result.refusal = "its parentheses, strings or comments do not balance: " + found.reading.problem;
        return result;
    }
    const std::vector<LoaderExpression>& loaders = found.loaders;
    if (loaders.empty()) {
        result.refusal = "it holds no loader";
        return result;
    }
    Removal removal(bytes);
    for (const LoaderExpression& loader : loaders)
        removal.expression(loader.begin, loader.end);
    removal.lines();
    std::string kept = removal.kept();
    const LispReading after = readLisp(kept, encoding);
    if (!after.whole) {
        result.refusal = "without its loaders its parentheses would not balance: " + after.problem;
        return result;
    }
    result.repaired = true;
    result.bytes = std::move(kept);
    return result;
}
