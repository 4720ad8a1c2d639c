#!/usr/bin/env python3
"""cmake --install into a fresh prefix: bin/hdcprobe runs, the man page
and the README (its quick start the installed program's), LICENSE and
manual pages are where they belong, every
relative link among them leads somewhere there (doc_links.py on the
installed tree), the starting profiles are in share/hdcprobe/machines/,
and, with a DOS build in the tree, HDCPROBE.EXE and the four boot
floppies in share/hdcprobe/, the EXE running with --dos-program as the
man page shows; with the page built, its index.html and hdcprobe.js in
share/hdcprobe/web/.

usage: install_test.py CMAKE BUILD_DIR SOURCE_DIR BUILD_DOS [PAGE_DIR]"""
import os
import subprocess
import sys
import tempfile


def same(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


def installed_readme(installed, original, failures):
    """The installed README is the source's but for its quick start, which
    speaks of the installed program, not of the clone's scripts and build."""
    if not os.path.isfile(installed):
        failures.append("share/doc/hdcprobe/README.md: not installed")
        return
    with open(installed, encoding="utf-8") as f, open(original, encoding="utf-8") as g:
        ours, theirs = f.read().split("\n## "), g.read().split("\n## ")
    quick = [s for s in ours if s.startswith("Quick start")]
    if len(ours) != len(theirs) or len(quick) != 1:
        failures.append("share/doc/hdcprobe/README.md: not README.md's sections with one quick start")
        return
    for mine, source in zip(ours, theirs):
        if mine is not quick[0] and mine != source:
            failures.append("share/doc/hdcprobe/README.md: its section '%s' is not README.md's" % mine.split("\n")[0])
    start = quick[0]
    if "scripts/run.sh" in start or "build/" in start:
        failures.append("share/doc/hdcprobe/README.md: its quick start sends the reader to the clone's scripts")
    commands = start.split("```sh\n", 1)[-1].split("```")[0].splitlines() if "```sh\n" in start else []
    if not commands or not all(c == "hdcprobe" or c.startswith("hdcprobe ") for c in commands):
        failures.append("share/doc/hdcprobe/README.md: its quick start's commands are not hdcprobe's: %r" % commands)


def main():
    cmake, build, source, dos = sys.argv[1:5]
    page = sys.argv[5] if len(sys.argv) > 5 else None
    failures = []
    with tempfile.TemporaryDirectory(prefix="hdcprobe-install-") as prefix:
        r = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if r.returncode != 0:
            print("cmake --install: status %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
            return 1
        doc = os.path.join(prefix, "share", "doc", "hdcprobe")
        share = os.path.join(prefix, "share", "hdcprobe")
        for installed, original in (
                (os.path.join(prefix, "share", "man", "man1", "hdcprobe.1"), os.path.join(build, "hdcprobe.1")),
                (os.path.join(doc, "LICENSE"), "LICENSE"),
                (os.path.join(doc, "docs", "command-line.md"), "docs/command-line.md"),
                (os.path.join(doc, "docs", "screen.png"), "docs/screen.png"),
                (os.path.join(doc, "xt", "freedos", "COPYING"), "xt/freedos/COPYING"),
                (os.path.join(share, "machines", "ibm5160.toml"), "profiles/machines/ibm5160.toml")):
            if not os.path.isfile(installed):
                failures.append("%s: not installed" % os.path.relpath(installed, prefix))
            elif not same(installed, os.path.join(source, original)):
                failures.append("%s: not %s" % (os.path.relpath(installed, prefix), original))
        installed_readme(os.path.join(doc, "README.md"), os.path.join(source, "README.md"), failures)
        readme = os.path.join(doc, "dos", "README.TXT")
        if os.path.isfile(readme):
            with open(readme, encoding="latin-1") as f:
                if "@VERSION@" in f.read():
                    failures.append("share/doc/hdcprobe/dos/README.TXT: @VERSION@ left in, not the release")
        program = os.path.join(prefix, "bin", "hdcprobe")
        # From another folder, so that nothing of the build tree is at hand.
        r = subprocess.run([program, "--version"], capture_output=True, text=True, cwd=prefix)
        if r.returncode != 0 or not r.stdout.startswith("hdcprobe "):
            failures.append("bin/hdcprobe --version: status %d, %r %r" % (r.returncode, r.stdout, r.stderr))
        r = subprocess.run([sys.executable, os.path.join(source, "tests", "doc_links.py"), doc],
                           capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("links in the installed share/doc/hdcprobe/:\n" + r.stdout)
        profile = os.path.join(share, "machines", "wdxt-nodrive.toml")
        r = subprocess.run([program, "--machine", profile, "--fast", "/NOPAUSE"], capture_output=True, text=True,
                           cwd=prefix, stdin=subprocess.DEVNULL)
        if r.returncode != 0 or "Part 5 of 5" not in r.stdout:
            failures.append("--machine %s: status %d, %r" % (os.path.relpath(profile, prefix), r.returncode, r.stderr))
        for name in ("HDCPROBE.EXE", "HDCPROBE.IMG", "HDCP720.IMG", "HDCP1200.IMG", "HDCP1440.IMG"):
            built, installed = os.path.join(dos, name), os.path.join(share, name)
            if os.path.isfile(built) != os.path.isfile(installed):
                failures.append("share/hdcprobe/%s: %s" % (
                    name, "not installed beside the DOS build" if os.path.isfile(built) else "installed without a DOS build"))
            elif os.path.isfile(built) and not same(built, installed):
                failures.append("share/hdcprobe/%s: not the DOS build's" % name)
        for name in ("index.html", "hdcprobe.js"):
            built, installed = os.path.join(page or "", name), os.path.join(share, "web", name)
            if page and os.path.isfile(built) != os.path.isfile(installed):
                failures.append("share/hdcprobe/web/%s: %s" % (
                    name, "not installed beside the page's build" if os.path.isfile(built) else "installed without a page"))
            elif page and os.path.isfile(built) and not same(built, installed):
                failures.append("share/hdcprobe/web/%s: not the page's build" % name)
        exe = os.path.join(share, "HDCPROBE.EXE")
        if os.path.isfile(exe):
            with tempfile.TemporaryDirectory(prefix="hdcprobe-run-") as run:
                r = subprocess.run([program, "--dos-program", exe, "--fast", "/FILE", "/NOPAUSE"], capture_output=True,
                                   text=True, cwd=run, stdin=subprocess.DEVNULL)
                if r.returncode != 0 or not os.path.isfile(os.path.join(run, "HDCPROBE.TXT")):
                    failures.append("--dos-program share/hdcprobe/HDCPROBE.EXE: status %d, %r" % (r.returncode, r.stderr))
    for f in failures:
        print(f)
    if not failures:
        print("installed: bin/hdcprobe (it runs), its man page, README, LICENSE, docs/ and what they link to, "
              "the profiles%s%s" % (" and the DOS build" if os.path.isfile(os.path.join(dos, "HDCPROBE.EXE")) else "",
                                    " and the page" if page and os.path.isfile(os.path.join(page, "hdcprobe.js")) else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
