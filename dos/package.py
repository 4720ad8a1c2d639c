#!/usr/bin/env python3
"""What a person carries to an XT, from a DOS build (scripts/dist.sh).

usage: package.py BUILD-DOS OUTDIR [PAGE-DIR]

Writes into OUTDIR:
  HDCPROBE.ZIP                 a FreeDOS package: APPINFO/HDCPROBE.LSM,
                               BIN/HDCPROBE.EXE, DOC/HDCPROBE/README.TXT
                               and LICENSE.TXT
  hdcprobe-VERSION-floppy.zip  the boot floppies HDCPROBE.IMG (360 KB),
                               HDCP720.IMG, HDCP1200.IMG and HDCP1440.IMG,
                               README.TXT and the licences of what the
                               images hold
  README.TXT                   the one both zips hold, DOS text
  hdcprobe-web-VERSION.zip     with PAGE-DIR (scripts/web.sh's build): the
                               page, index.html and hdcprobe.js, and the
                               licence, in a folder hdcprobe-web-VERSION/
  SHA256SUMS                   of the zips
Every member is dated SOURCE_DATE_EPOCH (else the last commit's time, else
the EXE's) and the members keep one order, so one build gives the same
bytes every time."""
import hashlib
import os
import re
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH = 79
# The boot floppies scripts/dos.sh writes, in the order the zip holds them.
FLOPPIES = ("HDCPROBE.IMG", "HDCP720.IMG", "HDCP1200.IMG", "HDCP1440.IMG")


def fail(message):
    sys.exit("package.py: " + message)


def read(path, mode="rb"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError as e:
        fail("%s: %s" % (path, e.strerror))


def version():
    text = read(os.path.join(ROOT, "cmake", "version.cmake"), "r")
    m = re.search(r"set\(HDCPROBE_VERSION ([0-9.]+)\)", text)
    if not m:
        fail("cmake/version.cmake: no set(HDCPROBE_VERSION ...)")
    return m.group(1)


def epoch(exe):
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        out = subprocess.run(["git", "-c", "safe.directory=*", "-C", ROOT, "log", "-1", "--format=%ct"],
                             capture_output=True, text=True, check=True).stdout.strip()
        return int(out)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return int(os.stat(exe).st_mtime)


def dos_text(text, name):
    """Text as DOS reads it: code page 437, CR LF, and no line wider than
    the screen leaves room for."""
    lines = text.rstrip("\n").split("\n")
    for number, line in enumerate(lines, 1):
        if len(line) > WIDTH:
            fail("%s:%d: %d columns, more than %d" % (name, number, len(line), WIDTH))
    try:
        return ("\r\n".join(lines) + "\r\n").encode("cp437")
    except UnicodeEncodeError as e:
        fail("%s: %r is not in code page 437" % (name, e.object[e.start:e.end]))


def lsm(ver, date):
    # Without a site to name, the field is left empty, as the format has
    # it for a value that does not apply.
    site = os.environ.get("HDCPROBE_SITE", "")
    fields = [
        ("Title", "HDCPROBE"),
        ("Version", ver),
        ("Entered-date", date),
        ("Description", "PC/XT MFM/RLL hard disk controller report: BIOS, ROM, INT 13h"),
        ("Keywords", "hard disk, controller, MFM, RLL, XT, BIOS, ROM, diagnostics"),
        ("Author", "the HDCPROBE authors"),
        ("Maintained-by", "the HDCPROBE authors"),
        ("Primary-site", site),
        ("Platforms", "DOS 2.0 and later, FreeDOS; 8088 and up"),
        ("Copying-policy", "MIT"),
    ]
    return "Begin3\n" + "".join(("%-15s %s" % (k + ":", v)).rstrip() + "\n" for k, v in fields) + "End\n"


def write_zip(path, members, when):
    """members: (name, bytes) in the order they go in; deflated, dated
    `when`, as written on DOS (no Unix modes), so that unzip leaves the
    modes to the umask. The page's zip is written the same way."""
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0x20  # the DOS archive bit
            z.writestr(info, data, compresslevel=9)
    os.replace(tmp, path)


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: package.py BUILD-DOS OUTDIR [PAGE-DIR]")
    build, out = sys.argv[1], sys.argv[2]
    page = sys.argv[3] if len(sys.argv) == 4 else None
    exe_path = os.path.join(build, "HDCPROBE.EXE")
    exe = read(exe_path)
    images = [(name, read(os.path.join(build, name))) for name in FLOPPIES]
    ver = version()
    stamp = time.gmtime(max(epoch(exe_path), 315532800))  # DOS dates begin in 1980
    when = stamp[:6]
    readme = dos_text(read(os.path.join(ROOT, "dos", "README.TXT"), "r").replace("@VERSION@", ver),
                      "dos/README.TXT")
    licence = dos_text(read(os.path.join(ROOT, "LICENSE"), "r"), "LICENSE")
    gpl2 = dos_text(read(os.path.join(ROOT, "xt", "freedos", "COPYING"), "r"), "xt/freedos/COPYING")
    entry = dos_text(lsm(ver, time.strftime("%Y-%m-%d", stamp)), "HDCPROBE.LSM")

    os.makedirs(out, exist_ok=True)
    package = os.path.join(out, "HDCPROBE.ZIP")
    floppy = os.path.join(out, "hdcprobe-%s-floppy.zip" % ver)
    write_zip(package, [
        ("APPINFO/HDCPROBE.LSM", entry),
        ("BIN/HDCPROBE.EXE", exe),
        ("DOC/HDCPROBE/README.TXT", readme),
        ("DOC/HDCPROBE/LICENSE.TXT", licence),
    ], when)
    write_zip(floppy, images + [
        ("README.TXT", readme),
        ("LICENSE.TXT", licence),
        ("COPYING.TXT", gpl2),
    ], when)
    zips = [package, floppy]
    if page:
        # Unzipped, a folder with the page in it, for a browser to open
        # from the disk or for any static host.
        folder = "hdcprobe-web-%s/" % ver
        web = os.path.join(out, "hdcprobe-web-%s.zip" % ver)
        write_zip(web, [
            (folder + "index.html", read(os.path.join(page, "index.html"))),
            (folder + "hdcprobe.js", read(os.path.join(page, "hdcprobe.js"))),
            (folder + "LICENSE.txt", read(os.path.join(ROOT, "LICENSE"))),
        ], when)
        zips.append(web)
    with open(os.path.join(out, "README.TXT"), "wb") as f:
        f.write(readme)
    with open(os.path.join(out, "SHA256SUMS"), "w") as f:
        for path in zips:
            f.write("%s  %s\n" % (hashlib.sha256(read(path)).hexdigest(), os.path.basename(path)))
    for path in zips:
        print("%s: %d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
