#!/usr/bin/env python3
"""Every relative link of the project's Markdown files names a file that exists, and a link to
a heading (file.md#heading, #heading) names a heading of that file, as GitHub forms its
anchors.

Usage: relative_links.py CHECKOUT [FILE.md...]   (default: README.md, docs/*.md,
bench/README.md and tests/support/README.md)"""
import glob
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(text):
    """The lines outside fenced and indented code blocks."""
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced and not line.startswith("    "):
            yield line


def anchors(path):
    """GitHub's anchors of a Markdown file's headings: lower case, punctuation dropped, spaces
    as hyphens, a repeated one numbered."""
    seen, result = {}, set()
    with open(path, encoding="utf-8") as file:
        for line in prose_lines(file.read()):
            heading = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
            if not heading:
                continue
            text = re.sub(r"[`*_]|\[|\]\([^)]*\)", "", heading.group(1)).strip().lower()
            slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def broken_links(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    for line in prose_lines(text):
        for target in LINK.findall(line):
            if re.match(r"[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
                continue  # https:, mailto: and the like
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(linked):
                yield f"{path}: {target}: no such file"
            elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                yield f"{path}: {target}: no such heading in {os.path.basename(linked)}"


def main():
    checkout = sys.argv[1]
    os.chdir(checkout)
    files = sys.argv[2:] or (["README.md"] + sorted(glob.glob("docs/*.md")) +
                             ["bench/README.md", "tests/support/README.md"])
    problems, links = [], 0
    for path in files:
        problems += list(broken_links(path))
        with open(path, encoding="utf-8") as file:
            links += sum(len(LINK.findall(line)) for line in prose_lines(file.read()))
    for problem in problems:
        print(problem)
    if links == 0:
        problems.append("no link found")
        print("no link found in", " ".join(files))
    if not problems:
        print(f"{links} links in {len(files)} files, every relative one leads somewhere")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
