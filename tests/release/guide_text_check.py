#!/usr/bin/env python3
"""Checks the user guide as it ships (the text scripts/guide-text.py makes)
against its Markdown source, the way Notepad on a Chinese desktop shows it.

Usage: tests/release/guide_text_check.py GUIDE.txt GUIDE.md VERSION

- Notepad's UTF-8: a byte-order mark and CRLF line ends only.
- Lines of at most 72 columns (a Chinese character takes two); only a name or a
  command too long for any line, with the Chinese character it holds on to, may
  stand past that.
- No line break reverses what a reader takes in: no `code` span of the Markdown
  (a file name, a path, a command) is split over two lines, and no line ends
  with a Chinese character where the next goes on with ASCII letters, digits or
  signs, nor the other way round. Read alone, "…、我的" and "acad.lsp 这样的文件
  不受影响" say that acad.lsp is safe.
- The version line, and every letter, digit and Chinese character of the
  Markdown, in order.
- The quick start (快速上手) is the first section and fits in ten lines, from
  its heading to its last line: a user who opens the file sees it whole.

Prints one line per problem; the exit status is 1 when there is any.
"""

import re
import sys
import unicodedata

WIDTH = 72
QUICK_START = "快速上手"
QUICK_START_LINES = 10
LIST_ITEM = re.compile(r" *([-*]|\d+[.)]) ")
BREAK = "\n"


def width(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def is_chinese(c):
    return unicodedata.category(c) == "Lo" and unicodedata.east_asian_width(c) in "WF"


def is_ascii_sign(c):
    return "!" <= c <= "~"


def code_block_lines(markdown):
    lines, inside = set(), False
    for line in markdown.splitlines():
        if line.strip().startswith("```"):
            inside = not inside
        elif inside and line.strip():
            lines.add(line.strip())
    return lines


def code_spans(markdown):
    return set(re.findall(r"`([^`\n]+)`", markdown))


def running_text(lines, code_lines, version):
    """Each paragraph or list item of the text as one string, its line breaks
    kept as BREAK and the indents of its continuation lines dropped."""
    items, block = [], []
    for line in lines + [""]:
        if line.strip():
            block.append(line)
            continue
        skip = any(
            re.fullmatch(r"[=-]+", l) or l.startswith("【") or l == "版本 " + version or l.strip() in code_lines
            for l in block
        )
        if not skip:
            for line_in_block in block:
                if LIST_ITEM.match(line_in_block) or not items or items[-1] is None:
                    items.append(line_in_block.strip())
                else:
                    items[-1] += BREAK + line_in_block.strip()
        items.append(None)  # a block ends every item
        block = []
    return [item for item in items if item]


def split_span(item, span):
    """Whether the span appears in the item with a line break inside it."""
    pattern = "(?: ?\n ?)?".join(re.escape(c) for c in span)
    return any(BREAK in match.group(0) for match in re.finditer(pattern, item))


def reversing_breaks(item):
    for at in [i for i, c in enumerate(item) if c == BREAK]:
        before, after = item[:at].rstrip(" ")[-1:], item[at + 1 :].lstrip(" ")[:1]
        if (is_chinese(before) and is_ascii_sign(after)) or (is_ascii_sign(before) and is_chinese(after)):
            yield item[max(0, at - 12) : at + 13].replace(BREAK, " / ")


def quick_start_problems(lines):
    """Where the quick start is not the first section of at most QUICK_START_LINES lines."""
    headings = [at - 1 for at in range(1, len(lines)) if re.fullmatch(r"-+", lines[at]) and lines[at - 1]]
    if not headings or lines[headings[0]] != QUICK_START:
        return [f"the first section is not {QUICK_START}"]
    section = lines[headings[0] : headings[1] if len(headings) > 1 else len(lines)]
    while section and not section[-1]:
        section.pop()
    if len(section) > QUICK_START_LINES:
        return [f"{QUICK_START} takes {len(section)} lines, more than {QUICK_START_LINES}"]
    return []


def main():
    text_path, markdown_path, version = sys.argv[1:]
    raw = open(text_path, "rb").read()
    markdown = open(markdown_path, encoding="utf-8").read()
    problems = []
    if not raw.startswith(b"\xef\xbb\xbf"):
        problems.append("no byte-order mark")
    if re.search(rb"(?<!\r)\n|\r(?!\n)", raw):
        problems.append("a line end that is not CRLF")
    text = raw[3:].decode("utf-8")
    lines = text.split("\r\n")

    for number, line in enumerate(lines, 1):
        if width(line) > WIDTH and not re.fullmatch(r" *([^\x00-\x7f] ?)?[!-~]+( ?[^\x00-\x7f]{1,2})?", line):
            problems.append(f"line {number} is {width(line)} columns wide: {line}")

    items = running_text(lines, code_block_lines(markdown), version)
    for span in sorted(code_spans(markdown)):
        if width(span) <= WIDTH - 8 and any(split_span(item, span) for item in items):
            problems.append(f"a line break splits the name {span!r}")
    for item in items:
        for place in reversing_breaks(item):
            problems.append(f"a line break parts Chinese text from the name beside it: {place}")

    problems.extend(quick_start_problems(lines))

    if "版本 " + version not in lines:
        problems.append("no line 版本 " + version)
    words = lambda s: "".join(c for c in s if c.isalnum())
    ours, theirs = words(text.replace("版本 " + version, "", 1)), words(markdown)
    if ours != theirs:
        at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
        problems.append(f"the text differs from the Markdown at: {ours[at:at + 30]!r} / {theirs[at:at + 30]!r}")

    for problem in problems:
        print("      " + problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
