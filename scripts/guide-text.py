#!/usr/bin/env python3
"""Turns the user guide (Markdown) into the text file that ships in the release.

Usage: scripts/guide-text.py VERSION GUIDE.md > GUIDE.txt

The result is for Notepad on a Chinese-locale Windows: UTF-8 with a byte-order
mark (so every Notepad since Windows 7 reads it as UTF-8), CRLF line ends, and
lines wrapped at WIDTH display columns (a Chinese character takes two), since
Notepad does not wrap by default. Markup becomes plain text: the title is
underlined with "=" and followed by the version line, sections with "-",
sub-sections stand in 【】; list items keep their marks with a hanging indent;
code blocks are indented by four blanks and set off by empty lines; `code`, **bold** and [links](address) lose their marks.

Line breaking follows the common rules for Chinese text: a line never starts
with closing punctuation (the character before it moves down with it) and never
ends with opening punctuation. A `code` span (a file name, a command, a path) is
never split, nor is a run of ASCII letters, digits and signs; and neither is
parted from the Chinese character beside it, blank or no blank between them.
Read alone, a line ending "我的" and the next starting "acad.lsp 这样的文件不受
影响" say that acad.lsp is safe, when the name is "我的acad.lsp". Only such a
span or run, with the characters it holds on to, may stand past WIDTH, when it
is longer than a line; a span longer than a line breaks at its blanks.
"""

import re
import sys
import unicodedata

WIDTH = 72
CODE_INDENT = "    "

# Characters that may not begin a line, and those that may not end one.
NO_LINE_START = set("，。、；：！？）》」』】〉”’…—%,.;:!?)]}")
NO_LINE_END = set("（《「『【〈“‘([{")

LIST_ITEM = re.compile(r"^(\s*)([-*]|\d+[.)])\s+(.*)$")
HEADING = re.compile(r"^(#{1,3})\s+(.*?)\s*#*$")


def display_width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


# Marks around a `code` span while a paragraph is wrapped.
SPAN_START, SPAN_END = "\x02", "\x03"


def plain_inline(text, mark_spans=False):
    """The text of a Markdown line without its inline markup; with mark_spans,
    each `code` span stands between SPAN_START and SPAN_END."""
    text = re.sub(r"\[([^\]]*)\]\(([^)]*)\)", r"\1（\2）", text)
    text = re.sub(r"<((?:https?|mailto):[^>]*)>", r"\1", text)
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    text = re.sub(r"`([^`]*)`", SPAN_START + r"\1" + SPAN_END if mark_spans else r"\1", text)
    return text


def is_ascii_run_char(c):
    return c.isascii() and not c.isspace()


def is_chinese_character(c):
    """A Han character (not Chinese punctuation, which has rules of its own)."""
    return unicodedata.category(c) == "Lo" and display_width(c) == 2


def tokens(text, longest):
    """Pieces: a `code` span no wider than `longest`, a run of ASCII non-blanks, a
    run of blanks, or one character."""
    pieces = []
    i = 0
    while i < len(text):
        j = i + 1
        if text[i] == SPAN_START:
            end = text.index(SPAN_END, i)
            span = text[i + 1 : end]
            pieces.extend([span] if display_width(span) <= longest else tokens(span, longest))
            i = end + 1
            continue
        if is_ascii_run_char(text[i]):
            while j < len(text) and is_ascii_run_char(text[j]) and text[j] != SPAN_START:
                j += 1
        elif text[i] == " ":
            while j < len(text) and text[j] == " ":
                j += 1
        pieces.append(text[i:j])
        i = j
    return [piece for piece in pieces if piece]


def may_break_between(before, after):
    """Whether a line may end with the piece `before` and the next begin with `after` (neither blank)."""
    if after[0] in NO_LINE_START or before[-1] in NO_LINE_END:
        return False
    ascii_then_chinese = is_ascii_run_char(before[-1]) and is_chinese_character(after[0])
    chinese_then_ascii = is_chinese_character(before[-1]) and is_ascii_run_char(after[0])
    return not (ascii_then_chinese or chinese_then_ascii)


def last_break(pieces):
    """The last place in `pieces` where a line may end: the index of the piece that
    would begin the next line, or None."""
    for at in range(len(pieces) - 1, 0, -1):
        if pieces[at].isspace():
            continue
        before = [piece for piece in pieces[:at] if not piece.isspace()]
        if before and may_break_between(before[-1], pieces[at]):
            return at
    return None


def wrap(text, first_prefix, next_prefix):
    """Lines of at most WIDTH columns, by the rules in the module's description."""
    lines = []
    prefix, line = first_prefix, []

    def rendered(pieces):
        return (prefix + "".join(pieces)).rstrip(" ")

    for piece in tokens(text, WIDTH - display_width(next_prefix)):
        if piece.isspace():
            if line:
                line.append(piece)
            continue
        if line and display_width(rendered(line + [piece])) > WIDTH:
            at = last_break(line + [piece])
            if at is not None:
                lines.append(rendered(line[:at]))
                prefix = next_prefix
                line = line[at:]
                while line and line[0].isspace():
                    line.pop(0)
        line.append(piece)
    lines.append(rendered(line))
    return lines


def join_paragraph(parts):
    """Source lines of one paragraph as one text: no blank between Chinese lines."""
    text = ""
    for part in parts:
        part = part.strip()
        if text and part:
            wide = display_width(text[-1]) == 2 or display_width(part[0]) == 2
            text += part if wide else " " + part
        else:
            text += part
    return text


def underline(title, mark):
    return [title, mark * display_width(title)]


def convert(markdown, version):
    out = []
    paragraph = []  # (first prefix, next prefix, source lines)
    in_code = False
    code_indent = 0  # of the fence: a code block in a list item is indented with it

    def flush():
        if paragraph:
            first, following, parts = paragraph[0], paragraph[1], paragraph[2]
            out.extend(wrap(plain_inline(join_paragraph(parts), mark_spans=True), first, following))
            paragraph.clear()

    def blank():
        if out and out[-1] != "":
            out.append("")

    for raw in markdown.splitlines():
        line = raw.rstrip()
        if line.lstrip().startswith("```"):
            flush()
            blank()
            in_code = not in_code
            code_indent = len(line) - len(line.lstrip())
            continue
        if in_code:
            out.append(CODE_INDENT + line[code_indent:] if line else "")
            continue
        if not line:
            flush()
            blank()
            continue
        heading = HEADING.match(line)
        if heading:
            flush()
            level, title = len(heading.group(1)), plain_inline(heading.group(2))
            blank()
            if level == 1:
                out.extend(underline(title, "="))
                out.append("版本 " + version)
            elif level == 2:
                out.extend(underline(title, "-"))
            else:
                out.append("【" + title + "】")
            out.append("")
            continue
        item = LIST_ITEM.match(line)
        if item:
            flush()
            indent, mark, text = item.groups()
            first = indent + mark + " "
            paragraph.extend([first, " " * len(first), [text]])
            continue
        quote = line.startswith("> ")
        if paragraph:
            paragraph[2].append(line[2:] if quote else line)
        else:
            prefix = "  " if quote else ""
            paragraph.extend([prefix, prefix, [line[2:] if quote else line]])
    flush()
    while out and out[-1] == "":
        out.pop()
    return "\r\n".join(out) + "\r\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: guide-text.py VERSION GUIDE.md > GUIDE.txt")
    version, source = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as guide:
        text = convert(guide.read(), version)
    sys.stdout.buffer.write("\ufeff".encode("utf-8") + text.encode("utf-8"))


if __name__ == "__main__":
    main()
