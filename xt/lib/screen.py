#!/usr/bin/env python3
"""After a MAME run of scripts/xt.sh: the program's lines as they stand on
the XT's screen, their colours, and the emulated times.

usage: screen.py OUTDIR [--color]

Reads what watch.lua left in OUTDIR (transcript.cells, exit.txt,
final.cells, timeline.txt) and writes
  screen.txt         the program's lines, UTF-8 (code page 437 glyphs),
                     as the host program prints them into a file or pipe
  screen-colour.txt  the same with the host's colour sequences
                     (hdcprobe --color always)
  program.cells      those lines' cells, 160 bytes a line (character,
                     attribute); after.cells the lines after them down to
                     the end of the final screen: DOS's output and prompt
  final.txt          the final screen, 25 lines
  times.txt          the emulated times of the run and of each section,
                     and the floppy writes (INT 13h calls, sectors) of the run
Prints the lines (in colour with --color), then the times."""
import os
import sys

CP437_LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
# The host's terminal colours, as its console sends them: the PC's normal
# light grey is the terminal's own foreground.
ANSI = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97]


def glyph(b):
    if b < 32:
        return CP437_LOW[b]
    if b == 0x7F:
        return "⌂"
    return bytes([b]).decode("cp437")


def rows_of(data):
    return [data[i:i + 160] for i in range(0, len(data) - 159, 160)]


def text(row):
    return "".join(glyph(b) for b in row[0::2]).rstrip(" ")


def sgr(colour):
    return "\x1b[39m" if colour == 7 else "\x1b[%dm" % ANSI[colour]


def coloured(row):
    """The line as the host's --color always gives it: one sequence per
    change, back to the normal colour at its end."""
    length = len(text(row))
    out, now = [], 7
    for i in range(length):
        colour = row[2 * i + 1] & 0x0F
        if colour != now:
            out.append(sgr(colour))
            now = colour
        out.append(glyph(row[2 * i]))
    if now != 7:
        out.append(sgr(7))
    return "".join(out)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def program_lines(outdir):
    """The program's lines: from the one after XTH-BEGIN to the cursor's
    when the program ended, those on the screen then as they stood then
    (DOS goes on writing on the cursor's line). An unfinished line of
    blanks is left out, as the host program leaves it out. Also the lines
    from the cursor's on, as they stand at the end: DOS's. A run stopped
    before the program ended has its lines as they stand at the stop, to
    the last that is not blank, and none of DOS's; one stopped before the
    batch file began has none."""
    rows = rows_of(read(os.path.join(outdir, "transcript.cells"), "rb"))
    begin = next((i for i, r in enumerate(rows) if text(r) == "XTH-BEGIN"), None)
    exit_path = os.path.join(outdir, "exit.txt")
    if begin is None:
        return [], []
    if not os.path.exists(exit_path):
        end = max((i + 1 for i, r in enumerate(rows) if text(r) != ""), default=0)
        return rows[begin + 1:end], []
    scrolled, row, column = (int(x) for x in read(exit_path).split())
    at_exit = rows[:scrolled] + rows_of(read(os.path.join(outdir, "exit.cells"), "rb"))
    end = scrolled + row
    lines = at_exit[begin + 1:end]
    last = at_exit[end][:2 * column]
    if text(last) != "":
        lines.append(last + b" \x07" * (80 - column))
    return lines, rows[end:]


def times(outdir):
    tl, runs = {}, []
    for line in read(os.path.join(outdir, "timeline.txt")).splitlines():
        key, *values = line.split()
        if key.startswith("run"):
            runs.append([float(v) for v in values])
        else:
            tl[key] = float(values[0])
    out = []
    if "start" not in tl:
        return ["Emulated IBM 5160 (8088 at 4.77 MHz): HDCPROBE.EXE had not started when the XT was stopped,"
                " %.1f s after power-on" % tl["stop"]]
    start = tl["start"]
    if "end" in tl:
        end = tl["end"]
        out.append("Emulated IBM 5160 (8088 at 4.77 MHz): HDCPROBE.EXE ran %.3f s, from DOS handing over to its end"
                   % (end - start))
    else:
        end = tl["stop"]
        out.append("Emulated IBM 5160 (8088 at 4.77 MHz): HDCPROBE.EXE had run %.3f s, from DOS handing over,"
                   " when the XT was stopped before its end" % (end - start))
    # The batch file ran it more than once: the figures are the last run's,
    # but for the boot and DOS's first load.
    first = runs[0][0] if runs else start
    if runs:
        out.append("  (the last of %d runs: the batch file ran HDCPROBE again; the first ran %.3f s)"
                   % (len(runs), runs[0][1] - runs[0][0]))
    out.append("  (%s started %.1f s after power-on and %s %.1f s after it; screen texts are seen once a frame,"
               " to 0.017 s)" % ("the first" if runs else "it", first,
                                 ("the last " if runs else "") + ("ended" if "end" in tl else "was stopped"), end))
    # What a person at the prompt waits for, from the batch line before
    # the program's on the screen, as from the Enter that starts it.
    if "batch-begin" in tl:
        enter = tl["batch-begin"]
        out.append("  DOS loading HDCPROBE.EXE %.3f s  (the batch line shown to EXEC's hand-over)" % (first - enter))
        for key, name in (("banner", "banner"), ("part1", "Part 1")):
            if key in tl:
                out.append("  Enter to %s %.3f s" % (name, tl[key] - enter))
    steps = [("start", start)] + [(k, tl[k]) for k in ("part1", "part2", "part3", "part4", "part5") if k in tl]
    steps.append(("end", end))
    names = {"start": "before Part 1", "part1": "Part 1 of 5", "part2": "Part 2 of 5",
             "part3": "Part 3 of 5", "part4": "Part 4 of 5", "part5": "Part 5 of 5"}
    for (a, ta), (_, tb) in zip(steps, steps[1:]):
        extra = ""
        if a == "start" and "wait3" in tl:
            extra = "  (its 3-second wait %.3f s)" % (tl.get("file-notice", tl.get("part1", tb)) - tl["wait3"])
        out.append("  %-14s %7.3f s%s" % (names[a], tb - ta, extra))
    if "end" not in tl:
        out[-1] += "  (until the XT was stopped)"
    out.extend(floppy_writes(outdir, start, end))
    return out


def floppy_writes(outdir, start, end):
    """The floppy's INT 13h writes (function 03h) while the program ran."""
    path = os.path.join(outdir, "floppy.txt")
    if not os.path.exists(path):
        return []
    calls = sectors = reads = 0
    for line in read(path).splitlines():
        t, function, count = line.split()[:3]
        if not start <= float(t) <= end:
            continue
        if function == "03":
            calls += 1
            sectors += int(count)
        elif function == "02":
            reads += 1
    return ["  floppy writes  %d INT 13h calls, %d sectors (and %d reads)" % (calls, sectors, reads)]


def main():
    outdir = sys.argv[1]
    colour = "--color" in sys.argv[2:]
    lines, after = program_lines(outdir)
    final = rows_of(read(os.path.join(outdir, "final.cells"), "rb"))
    with open(os.path.join(outdir, "final.txt"), "w", encoding="utf-8") as f:
        f.write("".join(text(r) + "\n" for r in final))
    with open(os.path.join(outdir, "screen.txt"), "w", encoding="utf-8") as f:
        f.write("".join(text(r) + "\n" for r in lines))
    with open(os.path.join(outdir, "screen-colour.txt"), "w", encoding="utf-8") as f:
        f.write("".join(coloured(r) + "\n" for r in lines))
    with open(os.path.join(outdir, "program.cells"), "wb") as f:
        f.write(b"".join(lines))
    with open(os.path.join(outdir, "after.cells"), "wb") as f:
        f.write(b"".join(after))
    for r in lines:
        print(coloured(r) if colour else text(r))
    t = times(outdir)
    with open(os.path.join(outdir, "times.txt"), "w") as f:
        f.write("".join(l + "\n" for l in t))
    print("\n".join(t))


if __name__ == "__main__":
    main()
