#!/usr/bin/env python3
"""The man page renders without a warning under groff -man -ww, and names
every option that --help names, and no other, each with the value --help
shows it with; its DOS switches are the probe's switch list, and its exit
statuses the ones --help gives.

usage: man_page_test.py HDCPROBE MANPAGE"""
import re
import subprocess
import sys


def section(page, title):
    m = re.search(r"^\.SH %s\n(.*?)(?=^\.SH )" % re.escape(title), page, re.M | re.S)
    return m.group(1) if m else ""


def items(text):
    """The first line of each .TP entry, its escapes undone."""
    lines = text.split("\n")
    return [lines[i + 1].replace("\\-", "-") for i, l in enumerate(lines[:-1]) if l == ".TP"]


def rendered(item):
    """An entry's first line as it reads: ".BI --fail " FN" = ST" is
    "--fail FN=ST"."""
    m = re.match(r"^\.(B|I|BI|BR|IR|RB|IB|RI)\s+(.*)$", item)
    if not m:
        return item
    words = [w.group(1) if w.group(1) is not None else w.group(2) for w in re.finditer(r'"([^"]*)"|(\S+)', m.group(2))]
    text = (" " if len(m.group(1)) == 1 else "").join(words)
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace("\\(dq", '"').replace("\\~", " ")


def main():
    program, manpage = sys.argv[1], sys.argv[2]
    failures = []
    try:
        r = subprocess.run(["groff", "-man", "-ww", "-z", manpage], capture_output=True, text=True)
        if r.returncode != 0 or r.stderr:
            failures.append("groff -man -ww: status %d\n%s" % (r.returncode, r.stderr))
    except FileNotFoundError:
        failures.append("groff is not installed (apt-get install groff-base; scripts/deps.sh installs it)")
    with open(manpage, encoding="utf-8") as f:
        page = f.read()

    option = re.compile(r"(?<![\w-])(--?[a-zA-Z][a-z0-9-]*)")
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    in_help = set()
    forms = set()
    for line in help_text.splitlines():
        m = re.match(r"^  (-[^\s,]+(?:, -[^\s,]+)*)", line)
        if m:
            in_help.update(option.findall(m.group(1)))
            forms.add(re.match(r"^  (\S.*?)(?:  |$)", line).group(1))
    page_items = [rendered(item) for item in items(section(page, "OPTIONS"))]
    in_page = {o for item in page_items for o in option.findall(item)}
    if not in_help:
        failures.append("--help lists no options")
    for o in sorted(in_help - in_page):
        failures.append("%s: in --help, not in the man page's OPTIONS" % o)
    for o in sorted(in_page - in_help):
        failures.append("%s: in the man page's OPTIONS, not in --help" % o)
    for item in sorted(set(page_items) - forms):
        failures.append("%s: the man page's OPTIONS give this form, --help another" % item)
    for form in sorted(forms - set(page_items)):
        failures.append("%s: --help gives this form, the man page's OPTIONS another" % form)

    switch_list = subprocess.run([program, "--", "/?"], capture_output=True, text=True, stdin=subprocess.DEVNULL).stdout
    switches = set(re.findall(r"^(/[A-Z0-9]+)\s", switch_list, re.M))
    in_page = {w for item in items(section(page, "DOS SWITCHES")) for w in re.findall(r"/[A-Z0-9]+", item)}
    if not switches or switches - in_page or in_page - switches - {"/HELP"}:
        failures.append("DOS switches: the probe lists %s, the man page %s" % (sorted(switches), sorted(in_page)))
    # What the page says of --list-machines holds for its output: entries
    # whose descriptions wrap are no "one line each".
    listing = subprocess.run([program, "--list-machines"], capture_output=True, text=True, check=True).stdout
    wrapped = any(re.match(r"^ {5,}\S", line) for line in listing.splitlines())
    if wrapped and re.search(r"list-machines\s.*?one line each", page.replace("\\-", "-").replace("\n", " ")):
        failures.append("the man page says --list-machines gives one line each; its entries wrap")
    # The exit statuses that --help gives for a report run, --identify and
    # --dos-program are the ones the man page's EXIT STATUS gives for each.
    status = re.compile(r"(?<![\w.-])(\d+)\s+(?=[a-z])")
    help_exit = help_text[help_text.find("Exit status:"):]
    help_parts = re.split(r"^With (?=--identify:|--dos-program:)", help_exit, flags=re.M)
    page_parts = re.split(r"^\.BR \\-\\-(?=identify|dos\\-program)", section(page, "EXIT STATUS"), flags=re.M)
    for what, in_help, in_page in zip(["a report run", "--identify", "--dos-program"], help_parts, page_parts):
        in_help = set(status.findall(in_help))
        in_page = set(re.findall(r"^\.B (\d+)$", in_page, re.M))
        if not in_help or in_help != in_page:
            failures.append("exit statuses of %s: --help gives %s, the man page %s"
                            % (what, sorted(in_help, key=int), sorted(in_page, key=int)))
    if len(help_parts) != 3 or len(page_parts) != 3:
        failures.append("--help and the man page each give three lists of exit statuses: %d and %d"
                        % (len(help_parts), len(page_parts)))

    for f in failures:
        print(f)
    if not failures:
        print("the man page renders cleanly and names --help's %d options" % len(in_help))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
