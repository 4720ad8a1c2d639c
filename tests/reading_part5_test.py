#!/usr/bin/env python3
"""docs/reading-part5.md quotes the report as it is: each status's text in
its table is the report's own for that status, and the report's notes and
part 4's INFO lines it quotes are the report's lines.

usage: reading_part5_test.py SOURCE_DIR"""
import os
import re
import sys


def main():
    source = sys.argv[1]
    with open(os.path.join(source, "docs", "reading-part5.md"), encoding="utf-8") as f:
        guide = f.read()
    with open(os.path.join(source, "disktest", "statusTexts.inc"), encoding="utf-8") as f:
        report = dict(re.findall(r'\{0x([0-9A-F]{2}), "Error [0-9A-F]{2}h = (.*)"\}', f.read()))
    with open(os.path.join(source, "disktest", "int13Check.cpp"), encoding="utf-8") as f:
        lines = " ".join(l.strip() for l in re.findall(r'writeOutLn\("\s*(?:INFO - )?(.*?)"\)', f.read()))
    with open(os.path.join(source, "disktest", "int0dCheck.cpp"), encoding="utf-8") as f:
        part4 = set(re.findall(r'writeOutLn\("(INFO - [^"]*)"\)', f.read()))
    failures = []
    infos = re.findall(r'"(INFO - [^"]*)"', guide)
    if not infos:
        failures.append("docs/reading-part5.md: none of part 4's INFO lines is quoted")
    for info in infos:
        if " ".join(info.split()) not in part4:
            failures.append("the part 4 line %r is not the report's" % info)
    rows = re.findall(r'^\| ([0-9A-F]{2})h \| "([^"]*)" \|', guide, re.M)
    if not rows:
        failures.append("docs/reading-part5.md: no table of statuses")
    for status, text in rows:
        if report.get(status) != text:
            failures.append("%sh: the guide says %r, the report %r" % (status, text, report.get(status)))
    notes = re.findall(r'\("(for some \(repeat: some\)[^"]*)"\)', guide)
    if not notes:
        failures.append("docs/reading-part5.md: the report's note on a failed reset is not quoted")
    for note in notes:
        if " ".join(note.split()) not in lines:
            failures.append("the reset note %r is not the report's" % note)
    for f in failures:
        print(f)
    if not failures:
        print("docs/reading-part5.md: %d statuses and %d lines of part 4 as the report gives them" % (len(rows), len(infos)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
