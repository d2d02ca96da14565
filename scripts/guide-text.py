#!/usr/bin/env python3
"""Turns the user guide (Markdown) into the text file that ships in the release.

Usage: scripts/guide-text.py VERSION GUIDE.md > GUIDE.txt

The result is for Notepad on a Chinese-locale Windows: UTF-8 with a byte-order
mark (so every Notepad since Windows 7 reads it as UTF-8), CRLF line ends, and
lines wrapped at WIDTH display columns (a Chinese character takes two), since
Notepad does not wrap by default. Markup becomes plain text: the title is
underlined with "=" and followed by the version line, sections with "-",
sub-sections stand in 【】; list items keep their marks with a hanging indent;
code blocks are indented; `code`, **bold** and [links](address) lose their marks.

Line breaking follows the common rules for Chinese text: a line never starts
with closing punctuation (it stays at the end of the line before, even one
column past WIDTH) and never ends with opening punctuation; a run of ASCII
letters, digits and signs (a file name, a command, a path) is never split.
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


def plain_inline(text):
    """The text of a Markdown line without its inline markup."""
    text = re.sub(r"\[([^\]]*)\]\(([^)]*)\)", r"\1（\2）", text)
    text = re.sub(r"<((?:https?|mailto):[^>]*)>", r"\1", text)
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    text = re.sub(r"`([^`]*)`", r"\1", text)
    return text


def is_ascii_run_char(c):
    return c.isascii() and not c.isspace()


def tokens(text):
    """Breakable pieces: a run of ASCII non-blanks, a run of blanks, or one character."""
    pieces = []
    i = 0
    while i < len(text):
        j = i + 1
        if is_ascii_run_char(text[i]):
            while j < len(text) and is_ascii_run_char(text[j]):
                j += 1
        elif text[i] == " ":
            while j < len(text) and text[j] == " ":
                j += 1
        pieces.append(text[i:j])
        i = j
    return pieces


def wrap(text, first_prefix, next_prefix):
    """Lines of at most WIDTH columns, by the rules in the module's description."""
    lines = []
    line = first_prefix
    width = display_width(line)
    line_has_text = False
    for piece in tokens(text):
        if piece.isspace():
            if line_has_text:
                line += piece
                width += display_width(piece)
            continue
        piece_width = display_width(piece)
        fits = width + piece_width <= WIDTH
        hangs = piece[0] in NO_LINE_START and width + piece_width <= WIDTH + 2
        if line_has_text and not fits and not hangs:
            carried = ""
            stripped = line.rstrip(" ")
            # An opening mark goes to the next line with what it opens.
            while stripped and stripped[-1] in NO_LINE_END and len(stripped) > len(next_prefix) + 1:
                carried = stripped[-1] + carried
                stripped = stripped[:-1]
            lines.append(stripped)
            line = next_prefix + carried
            width = display_width(line)
        line += piece
        width += piece_width
        line_has_text = True
    lines.append(line.rstrip(" "))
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

    def flush():
        if paragraph:
            first, following, parts = paragraph[0], paragraph[1], paragraph[2]
            out.extend(wrap(plain_inline(join_paragraph(parts)), first, following))
            paragraph.clear()

    def blank():
        if out and out[-1] != "":
            out.append("")

    for raw in markdown.splitlines():
        line = raw.rstrip()
        if line.startswith("```"):
            flush()
            in_code = not in_code
            continue
        if in_code:
            out.append(CODE_INDENT + line if line else "")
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
