#!/usr/bin/env python3
"""What scripts/dist.sh ships, made twice from the DOS build: the FreeDOS
package and the floppy zip hold what they should, under 8.3 names,
deflated, unpacked by Info-ZIP's unzip into the build's own EXE and IMG,
the same bytes both times; README.TXT is DOS text of at most 79 columns.

usage: dist_test.py SOURCE_DIR BUILD_DOS   (exit 77: no DOS build)"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def read(path):
    """The file's bytes; a missing one is a failure, and reads as empty."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        check(False, "%s: no such file" % path)
        return b""


def dos_lines(data, name):
    """The lines of a DOS text file, checked: CR LF throughout, code page
    437, at most 79 columns."""
    check(data.endswith(b"\r\n"), "%s: does not end in CR LF" % name)
    lines = data.split(b"\r\n")[:-1]
    for number, line in enumerate(lines, 1):
        check(b"\r" not in line and b"\n" not in line, "%s:%d: a CR or LF alone" % (name, number))
        check(len(line.decode("cp437")) <= 79, "%s:%d: %d columns" % (name, number, len(line)))
    return [l.decode("cp437") for l in lines]


def main():
    source, build = sys.argv[1], sys.argv[2]
    exe_path, img_path = os.path.join(build, "HDCPROBE.EXE"), os.path.join(build, "HDCPROBE.IMG")
    if not (os.path.isfile(exe_path) and os.path.isfile(img_path)):
        print("no HDCPROBE.EXE and HDCPROBE.IMG in %s (scripts/dos.sh makes them): skipped" % build)
        return 77
    version = re.search(r"set\(HDCPROBE_VERSION ([0-9.]+)\)",
                        read(os.path.join(source, "cmake", "version.cmake")).decode()).group(1)
    work = tempfile.mkdtemp(prefix="hdcprobe-dist-")
    try:
        runs = []
        for run in ("a", "b"):
            out = os.path.join(work, run)
            subprocess.run([sys.executable, os.path.join(source, "dos", "package.py"), build, out],
                           check=True, stdout=subprocess.DEVNULL)
            runs.append(out)
        package_name, floppy_name = "HDCPROBE.ZIP", "hdcprobe-%s-floppy.zip" % version
        for name in (package_name, floppy_name, "README.TXT", "SHA256SUMS"):
            check(read(os.path.join(runs[0], name)) == read(os.path.join(runs[1], name)),
                  "%s: two runs on one build differ" % name)
        dist = runs[0]
        package, floppy = os.path.join(dist, package_name), os.path.join(dist, floppy_name)

        sums = read(os.path.join(dist, "SHA256SUMS")).decode().splitlines()
        check(sums == ["%s  %s" % (hashlib.sha256(read(p)).hexdigest(), os.path.basename(p))
                       for p in (package, floppy)], "SHA256SUMS: not the sums of the two zips")

        expected = {
            package: ["APPINFO/HDCPROBE.LSM", "BIN/HDCPROBE.EXE", "DOC/HDCPROBE/README.TXT",
                      "DOC/HDCPROBE/LICENSE.TXT"],
            floppy: ["HDCPROBE.IMG", "README.TXT", "LICENSE.TXT", "COPYING.TXT"],
        }
        short = re.compile(r"^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$")
        for path, names in expected.items():
            with zipfile.ZipFile(path) as z:
                infos = z.infolist()
            check([i.filename for i in infos] == names,
                  "%s: holds %s" % (os.path.basename(path), [i.filename for i in infos]))
            for i in infos:
                check(i.compress_type == zipfile.ZIP_DEFLATED, "%s: %s not deflated" % (path, i.filename))
                check(all(short.match(part) for part in i.filename.split("/")),
                      "%s: %s is not 8.3" % (os.path.basename(path), i.filename))

        unpacked = {}
        for path in (package, floppy):
            into = os.path.join(work, "unzip-" + os.path.basename(path))
            r = subprocess.run(["unzip", "-q", path, "-d", into], capture_output=True, text=True)
            check(r.returncode == 0, "unzip %s: status %d %s" % (os.path.basename(path), r.returncode, r.stderr))
            unpacked[path] = into
        pkg, flp = unpacked[package], unpacked[floppy]
        check(read(os.path.join(pkg, "BIN", "HDCPROBE.EXE")) == read(exe_path), "BIN/HDCPROBE.EXE is not the build's")
        check(read(os.path.join(flp, "HDCPROBE.IMG")) == read(img_path), "HDCPROBE.IMG is not the build's")

        readme = read(os.path.join(pkg, "DOC", "HDCPROBE", "README.TXT"))
        check(readme == read(os.path.join(flp, "README.TXT")), "the two README.TXT differ")
        text = "\n".join(dos_lines(readme, "README.TXT"))
        for switch in ("/FILE", "/NOPAUSE", "/NOMBCHECK", "/NOINTCHECK", "/HD1"):
            check(switch in text, "README.TXT: no %s" % switch)
        check("Version %s." % version in text, "README.TXT: no version %s" % version)
        licence = read(os.path.join(source, "LICENSE")).replace(b"\n", b"\r\n")
        for where in (os.path.join(pkg, "DOC", "HDCPROBE", "LICENSE.TXT"), os.path.join(flp, "LICENSE.TXT")):
            check(read(where) == licence, "%s: not LICENSE in DOS text" % where)
        check(b"MIT License" in licence and b"the HDCPROBE authors" in licence, "LICENSE: not the MIT licence")
        gpl = dos_lines(read(os.path.join(flp, "COPYING.TXT")), "COPYING.TXT")
        check(any("GNU GENERAL PUBLIC LICENSE" in l for l in gpl[:3]), "COPYING.TXT: not FreeDOS's GPL")

        lsm = dos_lines(read(os.path.join(pkg, "APPINFO", "HDCPROBE.LSM")), "HDCPROBE.LSM")
        check(lsm[:1] == ["Begin3"] and lsm[-1:] == ["End"], "HDCPROBE.LSM: not Begin3 ... End")
        fields = dict(re.match(r"^([A-Za-z-]+):\s*(.*)$", l).groups() for l in lsm[1:-1] if ":" in l)
        for key in ("Title", "Version", "Entered-date", "Description", "Keywords", "Author", "Maintained-by",
                    "Primary-site", "Platforms", "Copying-policy"):
            check(fields.get(key, "") != "", "HDCPROBE.LSM: no %s" % key)
        check(fields.get("Title") == "HDCPROBE" and fields.get("Version") == version,
              "HDCPROBE.LSM: Title %r, Version %r" % (fields.get("Title"), fields.get("Version")))
        check(re.match(r"^\d{4}-\d\d-\d\d$", fields.get("Entered-date", "")) is not None,
              "HDCPROBE.LSM: Entered-date %r" % fields.get("Entered-date"))
    finally:
        shutil.rmtree(work)
    for f in failures:
        print(f)
    if not failures:
        print("HDCPROBE.ZIP and the floppy zip: as they should be")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
