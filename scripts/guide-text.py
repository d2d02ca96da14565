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
ends with opening punctuation; a run of ASCII letters, digits and signs (a file
name, a command, a path) is never split, and is the only thing that may stand
past WIDTH, when it is longer than a line.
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
    prefix, line = first_prefix, []

    def width(pieces):
        return display_width(prefix + "".join(pieces).rstrip(" "))

    for piece in tokens(text):
        if piece.isspace() and not line:
            continue
        if piece.isspace() or not line or width(line + [piece]) <= WIDTH:
            line.append(piece)
            continue
        # Break before `piece`; closing marks take the piece before them along,
        # and opening marks go with what they open.
        carried = [piece]
        kept = list(line)
        while kept and (carried[0][0] in NO_LINE_START or kept[-1][-1] in NO_LINE_END or kept[-1].isspace()):
            moved = kept.pop()
            if not moved.isspace():
                carried.insert(0, moved)
        if not kept:
            kept, carried = line, [piece]
        lines.append((prefix + "".join(kept)).rstrip(" "))
        prefix, line = next_prefix, carried
    lines.append((prefix + "".join(line)).rstrip(" "))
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
            out.extend(wrap(plain_inline(join_paragraph(parts)), first, following))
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
