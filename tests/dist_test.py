#!/usr/bin/env python3
"""What scripts/dist.sh ships, made twice from the DOS build: the FreeDOS
package and the floppy zip hold what they should, under 8.3 names,
deflated, unpacked by Info-ZIP's unzip into the build's own EXE and
images, the same bytes both times; README.TXT is DOS text of at most 79
columns; each floppy image has the BPB of its format over FreeDOS's boot
code, and holds the same files as the others, the zip's README.TXT and
licences among them; the documents
give the build's memory figure and one boot time, the LSM names no site
without HDCPROBE_SITE, and a failed scripts/dist.sh leaves the dist/ of
an earlier run as it was, and says where to get Open Watcom. With the
page built, hdcprobe-web-VERSION.zip holds it and the licence in one
folder, the page's own bytes, and is among the sums.

usage: dist_test.py SOURCE_DIR BUILD_DOS [PAGE_DIR]   (exit 77: no DOS build)"""
import hashlib
import os
import re
import shutil
import struct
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


def memory_to_run(exe):
    """What DOS gives HDCPROBE.EXE at the least, as the build prints it:
    the PSP, the load image and the minimum allocation of its MZ header."""
    last, pages, _, header, min_extra = struct.unpack_from("<5H", exe, 2)
    image = pages * 512 - (512 - last if last else 0) - header * 16
    return 256 + image + min_extra * 16


# Each boot floppy's format: bytes, sectors a track, heads, media byte,
# sectors a cluster, root directory entries, sectors a FAT.
FLOPPIES = {
    "HDCPROBE.IMG": (368640, 9, 2, 0xFD, 2, 112, 2),
    "HDCP720.IMG": (737280, 9, 2, 0xF9, 2, 112, 3),
    "HDCP1200.IMG": (1228800, 15, 2, 0xF9, 1, 224, 7),
    "HDCP1440.IMG": (1474560, 18, 2, 0xF0, 1, 224, 9),
}


def mtools(*args):
    return subprocess.run(list(args), capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def check_floppies(source, build, work):
    """Each image as its drive reads it: the BPB of its format (512-byte
    sectors, one reserved, two FATs, the whole disk), FreeDOS's boot code
    around it, the 55 AA mark; and the same files with the same bytes as
    the 360 KB one."""
    boot = read(os.path.join(source, "xt", "freedos", "BOOT.BIN"))
    listings = {}
    for name, (size, spt, heads, media, spc, root, fat) in FLOPPIES.items():
        image = read(os.path.join(build, name))
        check(len(image) == size, "%s: %d bytes, not %d" % (name, len(image), size))
        if len(image) < 512:
            continue
        bps, got_spc, reserved, fats, got_root, total, got_media, got_fat, got_spt, got_heads = struct.unpack_from(
            "<HBHBHHBHHH", image, 11)
        check((bps, got_spc, reserved, fats, got_root, total, got_media, got_fat, got_spt, got_heads) ==
              (512, spc, 1, 2, root, size // 512, media, fat, spt, heads),
              "%s: BPB of %d-byte sectors, %d a cluster, %d reserved, %d FATs, %d root entries, %d sectors, media %02X, "
              "%d a FAT, %d a track, %d heads" % (name, bps, got_spc, reserved, fats, got_root, total, got_media, got_fat,
                                                  got_spt, got_heads))
        check(image[:3] == boot[:3] and image[62:512] == boot[62:512], "%s: not FreeDOS's boot code" % name)
        check(image[510:512] == b"\x55\xAA", "%s: no 55 AA at the end of its boot sector" % name)
        r = mtools("mdir", "-a", "-b", "-i", os.path.join(build, name), "::")
        listings[name] = sorted(r.stdout.decode("latin-1").split())
        check(r.returncode == 0 and listings[name], "%s: mdir: %s" % (name, r.stderr.decode("latin-1").strip()))
    for name, files in listings.items():
        check(files == listings["HDCPROBE.IMG"], "%s holds %s, HDCPROBE.IMG %s" % (name, files, listings["HDCPROBE.IMG"]))
        for path in files:
            member = path.split("/")[-1]
            copied = os.path.join(work, name + "-" + member)
            mtools("mcopy", "-n", "-i", os.path.join(build, name), "::" + member, copied)
            original = os.path.join(work, "HDCPROBE.IMG-" + member)
            if name != "HDCPROBE.IMG":
                check(read(copied) == read(original), "%s: its %s is not HDCPROBE.IMG's" % (name, member))


def failed_dist_keeps_the_last(source):
    """scripts/dist.sh whose DOS build fails (no Open Watcom where WATCOM
    says) leaves the dist/ of an earlier run as it was, and nothing half
    made beside it; its message says where Open Watcom is to be had."""
    work = tempfile.mkdtemp(prefix="hdcprobe-stale-")
    try:
        os.makedirs(os.path.join(work, "scripts"))
        for name in ("dist.sh", "dos.sh", "common.sh"):
            shutil.copy(os.path.join(source, "scripts", name), os.path.join(work, "scripts"))
        os.makedirs(os.path.join(work, "dist"))
        with open(os.path.join(work, "dist", "HDCPROBE.ZIP"), "wb") as f:
            f.write(b"of an earlier build")
        r = subprocess.run(["sh", os.path.join(work, "scripts", "dist.sh")], capture_output=True, text=True,
                           env=dict(os.environ, WATCOM=os.path.join(work, "no-watcom")), stdin=subprocess.DEVNULL)
        check(r.returncode != 0, "scripts/dist.sh without its toolchain: status 0")
        check(sorted(os.listdir(work)) == ["dist", "scripts"],
              "a failed scripts/dist.sh left %s" % sorted(os.listdir(work)))
        check(read(os.path.join(work, "dist", "HDCPROBE.ZIP")) == b"of an earlier build",
              "a failed scripts/dist.sh did not keep the dist/ of an earlier run")
        check("github.com/open-watcom/open-watcom-v2" in r.stderr and "dist/ is left as it was" in r.stderr,
              "scripts/dist.sh without its toolchain: %r" % r.stderr)
    finally:
        shutil.rmtree(work)


def main():
    source, build = sys.argv[1], sys.argv[2]
    page = sys.argv[3] if len(sys.argv) > 3 and os.path.isfile(os.path.join(sys.argv[3], "hdcprobe.js")) else None
    failed_dist_keeps_the_last(source)
    exe_path, img_path = os.path.join(build, "HDCPROBE.EXE"), os.path.join(build, "HDCPROBE.IMG")
    if not (os.path.isfile(exe_path) and os.path.isfile(img_path)):
        print("no HDCPROBE.EXE and HDCPROBE.IMG in %s (scripts/dos.sh makes them): skipped" % build)
        return 77
    version = re.search(r"set\(HDCPROBE_VERSION ([0-9.]+)\)",
                        read(os.path.join(source, "cmake", "version.cmake")).decode()).group(1)
    work = tempfile.mkdtemp(prefix="hdcprobe-dist-")
    try:
        runs = []
        bare = {k: v for k, v in os.environ.items() if k != "HDCPROBE_SITE"}
        for run, env in (("a", bare), ("b", bare), ("site", dict(bare, HDCPROBE_SITE="example.org/hdcprobe"))):
            out = os.path.join(work, run)
            subprocess.run([sys.executable, os.path.join(source, "dos", "package.py"), build, out] + ([page] if page else []),
                           check=True, stdout=subprocess.DEVNULL, env=env)
            runs.append(out)
        package_name, floppy_name = "HDCPROBE.ZIP", "hdcprobe-%s-floppy.zip" % version
        web_name = "hdcprobe-web-%s.zip" % version
        for name in (package_name, floppy_name, "README.TXT", "SHA256SUMS") + ((web_name,) if page else ()):
            check(read(os.path.join(runs[0], name)) == read(os.path.join(runs[1], name)),
                  "%s: two runs on one build differ" % name)
        dist = runs[0]
        package, floppy = os.path.join(dist, package_name), os.path.join(dist, floppy_name)
        web = os.path.join(dist, web_name)
        check(os.path.isfile(web) == bool(page), "%s: %s" % (web_name, "missing" if page else "made without a page"))

        sums = read(os.path.join(dist, "SHA256SUMS")).decode().splitlines()
        check(sums == ["%s  %s" % (hashlib.sha256(read(p)).hexdigest(), os.path.basename(p))
                       for p in (package, floppy) + ((web,) if page else ())], "SHA256SUMS: not the sums of the zips")
        if page:
            folder = "hdcprobe-web-%s/" % version
            with zipfile.ZipFile(web) as z:
                names = [i.filename for i in z.infolist()]
                check(names == [folder + n for n in ("index.html", "hdcprobe.js", "LICENSE.txt")],
                      "%s: holds %s" % (web_name, names))
                check(all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist()), "%s: not deflated" % web_name)
                into = os.path.join(work, "unzip-web")
                r = subprocess.run(["unzip", "-q", web, "-d", into], capture_output=True, text=True)
                check(r.returncode == 0, "unzip %s: status %d %s" % (web_name, r.returncode, r.stderr))
                for n in ("index.html", "hdcprobe.js"):
                    check(read(os.path.join(into, folder, n)) == read(os.path.join(page, n)),
                          "%s: %s is not the page's" % (web_name, n))
                check(read(os.path.join(into, folder, "LICENSE.txt")) == read(os.path.join(source, "LICENSE")),
                      "%s: LICENSE.txt is not LICENSE" % web_name)

        expected = {
            package: ["APPINFO/HDCPROBE.LSM", "BIN/HDCPROBE.EXE", "DOC/HDCPROBE/README.TXT",
                      "DOC/HDCPROBE/LICENSE.TXT"],
            floppy: list(FLOPPIES) + ["README.TXT", "LICENSE.TXT", "COPYING.TXT"],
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
        for name in FLOPPIES:
            check(read(os.path.join(flp, name)) == read(os.path.join(build, name)), "%s is not the build's" % name)
        check_floppies(source, build, work)
        # The floppy itself carries the README.TXT and the licences of the zip.
        for name in ("README.TXT", "LICENSE.TXT", "COPYING.TXT"):
            copied = os.path.join(work, "image-" + name)
            r = subprocess.run(["mcopy", "-n", "-i", img_path, "::" + name, copied], capture_output=True, text=True,
                               env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
            check(r.returncode == 0 and read(copied) == read(os.path.join(flp, name)),
                  "HDCPROBE.IMG: its %s is not the floppy zip's %s" % (name, r.stderr.strip()))

        readme = read(os.path.join(pkg, "DOC", "HDCPROBE", "README.TXT"))
        check(readme == read(os.path.join(flp, "README.TXT")), "the two README.TXT differ")
        text = "\n".join(dos_lines(readme, "README.TXT"))
        for switch in ("/FILE", "/NOPAUSE", "/NOMBCHECK", "/NOINTCHECK", "/HD1"):
            check(switch in text, "README.TXT: no %s" % switch)
        check("Version %s." % version in text, "README.TXT: no version %s" % version)
        check("docs/reading-part5.md" in text and os.path.isfile(os.path.join(source, "docs", "reading-part5.md")),
              "README.TXT: does not point at docs/reading-part5.md, or it is missing")
        # The memory figure is the build's, to the nearest KB, in both
        # documents; the boot time on the emulated XT is one figure.
        kb = round(memory_to_run(read(exe_path)) / 1024)
        real_xt = read(os.path.join(source, "docs", "real-xt.md")).decode()
        for name, doc in (("README.TXT", text), ("docs/real-xt.md", real_xt)):
            said = re.findall(r"about (\d+) KB\s+of\s+free\s+memory", doc)
            check(said == [str(kb)], "%s: says about %s KB of free memory, the build needs %d bytes (about %d KB)"
                  % (name, said, memory_to_run(read(exe_path)), kb))
        # So is the size on disk, in the README and the same page.
        size = os.path.getsize(exe_path)
        readme = read(os.path.join(source, "README.md")).decode()
        for name, doc in (("README.md", readme), ("docs/real-xt.md", real_xt)):
            said = re.findall(r"one\s+file\s+of\s+about\s+(\d+)\s+KB", doc)
            check(said == [str(round(size / 1024))], "%s: says HDCPROBE.EXE is one file of about %s KB, the build's is %d bytes"
                  % (name, said, size))
        boot = re.findall(r"Booting the floppy takes ([\d.]+ to [\d.]+ s)", text)
        emulated = " ".join(read(os.path.join(source, "docs", "emulated-xt.md")).decode().split())
        check(len(boot) == 1 and "program starts %s after power-on" % boot[0] in emulated,
              "README.TXT's boot time %s is not docs/emulated-xt.md's" % boot)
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
                    "Platforms", "Copying-policy"):
            check(fields.get(key, "") != "", "HDCPROBE.LSM: no %s" % key)
        # No site is named without one: the field is there, empty.
        check(fields.get("Primary-site") == "", "HDCPROBE.LSM: Primary-site %r" % fields.get("Primary-site"))
        with zipfile.ZipFile(os.path.join(runs[2], package_name)) as z:
            sited = z.read("APPINFO/HDCPROBE.LSM").decode("cp437")
        check("\r\nPrimary-site:   example.org/hdcprobe\r\n" in sited, "HDCPROBE_SITE: not the LSM's Primary-site")
        check(fields.get("Title") == "HDCPROBE" and fields.get("Version") == version,
              "HDCPROBE.LSM: Title %r, Version %r" % (fields.get("Title"), fields.get("Version")))
        check(re.match(r"^\d{4}-\d\d-\d\d$", fields.get("Entered-date", "")) is not None,
              "HDCPROBE.LSM: Entered-date %r" % fields.get("Entered-date"))
    finally:
        shutil.rmtree(work)
    for f in failures:
        print(f)
    if not failures:
        print("HDCPROBE.ZIP, the floppy zip%s: as they should be" % (" and the page's zip" if page else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
