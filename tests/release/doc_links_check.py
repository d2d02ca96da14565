#!/usr/bin/env python3
"""Checks that every relative link in the project's Markdown documents leads
somewhere: to a file or folder of the tree, and, with a #anchor, to a heading
of that document.

Usage: tests/release/doc_links_check.py [ROOT]   (default: this checkout)

The documents are ROOT/README.md and ROOT/docs/*.md. A link is an inline link
or image, [text](target) or ![text](target), or a reference definition,
[label]: target; links inside code (a `span` or a fenced block) are text, not
links. A target with a scheme (https:, mailto:) is left alone. Every other
target names, relative to the document, a file or folder that Git tracks or
would add (what scripts/release.sh copies), so a link to a build product or to
a file left uncommitted by mistake counts as broken too.

Anchors follow GitHub's rules for the ids of headings: the heading's text
without its markup, in lower case, with everything but letters, digits,
blanks, hyphens and underscores dropped (Chinese characters are letters), and
each blank a hyphen; a repeated heading gets -1, -2 and so on. An anchor into
a file that is not Markdown cannot be checked and counts as broken.

Prints one line per broken link, then how many links were checked; the exit
status is 1 when any is broken.
"""

import re
import subprocess
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

FENCE = re.compile(r"^\s*(```|~~~)")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)(?:\s+#+)?\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
INLINE_LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\]]*\])*)\]\(\s*(<[^>]*>|[^)\s]*)(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) for every line outside fenced code blocks."""
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield number, line


def heading_text(markdown):
    """What a heading shows: links by their text, code without its backticks,
    no emphasis marks and no HTML tags."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"<[^>]+>", "", text)
    text = CODE_SPAN.sub(lambda match: match.group(2), text)
    text = re.sub(r"(?<!\w)(_{1,2})(\S.*?)\1(?!\w)", r"\2", text)
    return text.replace("*", "").strip()


def slug(text):
    kept = "".join(c for c in text.lower() if unicodedata.category(c)[0] in "LNM" or c in " -_")
    return kept.replace(" ", "-")


def anchors(text):
    """The ids GitHub gives the document's headings, repeats numbered."""
    seen, ids = {}, set()
    for _, line in prose_lines(text):
        heading = ATX_HEADING.match(line)
        if not heading:
            continue
        base = slug(heading_text(heading.group(2)))
        candidate, count = base, seen.get(base, 0)
        while candidate in ids:
            count += 1
            candidate = f"{base}-{count}"
        seen[base] = count
        ids.add(candidate)
    return ids


def link_targets(text):
    """(line number, target) for every link outside code."""
    for number, line in prose_lines(text):
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)
            continue
        for link in INLINE_LINK.finditer(CODE_SPAN.sub(lambda match: " " * len(match.group(0)), line)):
            yield number, link.group(2)


def tree_paths(root):
    """Every file Git tracks or would add, and every folder holding one, relative to root."""
    listed = subprocess.run(
        ["git", "-C", str(root), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True,
        capture_output=True,
    ).stdout.decode("utf-8")
    paths = set()
    for name in filter(None, listed.split("\0")):
        path = Path(name)
        if (root / path).exists():
            paths.add(path)
            paths.update(path.parents)
    return paths


def problem_with(document, target, root, paths, anchors_of):
    """Why the target of a link in document leads nowhere, or None."""
    target = target.strip("<>")
    if SCHEME.match(target):
        return None
    path_part, _, anchor = target.partition("#")
    path_part, anchor = unquote(path_part), unquote(anchor)
    destination = document if not path_part else (document.parent / path_part)
    try:
        relative = destination.resolve().relative_to(root)
    except ValueError:
        return "leads out of the tree"
    if relative not in paths:
        return "no such file or folder in the tree"
    if not anchor:
        return None
    if destination.suffix != ".md":
        return "an anchor into a file that is not Markdown"
    if anchor not in anchors_of(destination):
        return f"no heading with the id {anchor!r} in {relative}"
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]).resolve()
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    paths = tree_paths(root)
    cache = {}

    def anchors_of(path):
        if path not in cache:
            cache[path] = anchors(path.read_text(encoding="utf-8"))
        return cache[path]

    problems, checked = [], 0
    for document in documents:
        for number, target in link_targets(document.read_text(encoding="utf-8")):
            checked += 1
            problem = problem_with(document, target, root, paths, anchors_of)
            if problem:
                problems.append(f"{document.relative_to(root)}:{number}: ({target}) {problem}")

    for problem in problems:
        print("      " + problem)
    print(f"      {checked} links in {len(documents)} documents, {len(problems)} broken")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
