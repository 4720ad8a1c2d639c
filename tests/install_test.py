#!/usr/bin/env python3
"""cmake --install into a fresh prefix: bin/hdcprobe runs, the man page
and the README, LICENSE and manual pages are where they belong.

usage: install_test.py CMAKE BUILD_DIR SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile


def same(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


def main():
    cmake, build, source = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory(prefix="hdcprobe-install-") as prefix:
        r = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if r.returncode != 0:
            print("cmake --install: status %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
            return 1
        doc = os.path.join(prefix, "share", "doc", "hdcprobe")
        for installed, original in (
                (os.path.join(prefix, "share", "man", "man1", "hdcprobe.1"), os.path.join(build, "hdcprobe.1")),
                (os.path.join(doc, "README.md"), "README.md"),
                (os.path.join(doc, "LICENSE"), "LICENSE"),
                (os.path.join(doc, "docs", "command-line.md"), "docs/command-line.md"),
                (os.path.join(doc, "docs", "screen.png"), "docs/screen.png")):
            if not os.path.isfile(installed):
                failures.append("%s: not installed" % os.path.relpath(installed, prefix))
            elif not same(installed, os.path.join(source, original)):
                failures.append("%s: not %s" % (os.path.relpath(installed, prefix), original))
        program = os.path.join(prefix, "bin", "hdcprobe")
        # From another folder, so that nothing of the build tree is at hand.
        r = subprocess.run([program, "--version"], capture_output=True, text=True, cwd=prefix)
        if r.returncode != 0 or not r.stdout.startswith("hdcprobe "):
            failures.append("bin/hdcprobe --version: status %d, %r %r" % (r.returncode, r.stdout, r.stderr))
    for f in failures:
        print(f)
    if not failures:
        print("installed: bin/hdcprobe (it runs), its man page, README, LICENSE and docs/")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
