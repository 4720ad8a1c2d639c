#!/usr/bin/env python3
"""Every relative link in README.md, docs/*.md and the folders' README.md
files leads to a file of the tree, and an anchor (#...) to a heading of that file, named as GitHub
names them. usage: doc_links.py [SOURCE_DIR]"""
import os
import re
import sys
import unicodedata

LINK = re.compile(r"!?\[((?:[^\]\\]|\\.)*)\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def prose(text):
    """The text with fenced code blocks and inline code blanked out, so
    that a bracket in an example is not taken for a link."""
    out, fenced = [], False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            out.append("")
            continue
        out.append("" if fenced else re.sub(r"`[^`]*`", "``", line))
    return out


def slug(heading):
    """GitHub's anchor of a heading: its text without markup, lower case,
    punctuation dropped but for - and _, each blank a hyphen."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").replace("*", "")
    text = text.strip().lower()
    kept = "".join(c for c in text
                   if c in " -_" or unicodedata.category(c)[0] in "LNM")
    return kept.replace(" ", "-")


def anchors(path):
    seen, out = {}, set()
    fenced = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.lstrip().startswith("```"):
                fenced = not fenced
            m = None if fenced else re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if not m:
                continue
            base = slug(m.group(1))
            n = seen.get(base, 0)
            seen[base] = n + 1
            out.add(base if n == 0 else "%s-%d" % (base, n))
    return out


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    pages = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        pages += sorted(os.path.join(docs, p) for p in os.listdir(docs) if p.endswith(".md"))
    # The folders' own READMEs, not those of build trees or npm's packages.
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(("build", ".", "node_modules", "dist")))
        if folder != root and "README.md" in files:
            pages.append(os.path.join(folder, "README.md"))
    bad, count = [], 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            lines = prose(f.read())
        text = "\n".join(lines)
        # A link's text may run over a line break.
        for m in LINK.finditer(text):
            number = text.count("\n", 0, m.start()) + 1
            target = m.group(2)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue
            count += 1
            where = "%s:%d: %s" % (os.path.relpath(page, root), number, target)
            name, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(os.path.dirname(page), name)) if name else page
            if not file.startswith(root + os.sep) and file != root:
                bad.append(where + ": leads out of the tree")
            elif not os.path.exists(file):
                bad.append(where + ": no such file")
            elif anchor and not file.endswith(".md"):
                bad.append(where + ": an anchor into a file that is not Markdown")
            elif anchor and anchor not in anchors(file):
                bad.append(where + ": no heading #%s in %s" % (anchor, os.path.relpath(file, root)))
    for b in bad:
        print(b)
    if not bad:
        print("%d relative links in %d pages, each leading somewhere" % (count, len(pages)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
