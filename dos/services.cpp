// The machine services on a real PC under DOS: memory through far
// pointers, the screen through the BIOS video services, keys and the
// clock through DOS, delays from the BIOS tick count, the report file
// through DOS handles. Built with Open Watcom for the 8086.
#include <dos.h>
#include <i86.h>
#include <stdlib.h>

#include "dos/dos.h"
#include "machine/interrupts.h"
#include "machine/machine.h"

namespace {

// --- Interrupts -----------------------------------------------------------

uint8_t anchor;  // any object of DGROUP names its segment

uint16_t dataSegment() {
    void __far* p = &anchor;
    return FP_SEG(p);
}

// A register block with DS and ES naming our own data, so that a service
// given a pointer in DX finds it.
void clearRegisters(union REGPACK& r) {
    r.w.ax = r.w.bx = r.w.cx = r.w.dx = 0;
    r.w.bp = r.w.si = r.w.di = 0;
    r.w.ds = r.w.es = dataSegment();
    r.w.flags = 0;
}

void dosCall(union REGPACK& r) { intr(intDos, &r); }

void videoCall(union REGPACK& r) { intr(intVideo, &r); }

// --- Console --------------------------------------------------------------

uint8_t consoleReady;
uint8_t videoPage;
uint8_t screenColumns = 80;
uint8_t screenRows = 25;
// Light grey on black, the colour DOS leaves the screen in.
uint8_t attribute = 0x07;

// Text goes straight into the text buffer of a known text mode, as fast
// as the adapter takes it: the BIOS's teletype costs about a millisecond a
// character on a CGA XT. textSegment is 0 in any other mode, which the
// teletype then writes.
uint16_t textSegment;
uint16_t pageOffset;
// An IBM CGA shows a write outside the retrace as snow.
uint8_t retraceWrites;
// Where the text goes next, and where the BIOS has its cursor.
uint8_t row;
uint8_t column;
uint8_t biosRow;
uint8_t biosColumn;

// The video calls, inline rather than through intr(): BP is kept by hand,
// since some BIOSes lose it when the screen scrolls.
// clang-format off
extern "C" void biosTeletype(uint8_t ch, uint8_t page);
#pragma aux biosTeletype = "push bp" "mov ah, 0Eh" "int 10h" "pop bp" \
    parm[al][bh] modify[ax bx cx dx si di es];

// Character and attribute at the cursor, CX times; the cursor stays.
extern "C" void biosWriteCells(uint8_t ch, uint8_t page, uint8_t cellAttribute, uint16_t count);
#pragma aux biosWriteCells = "push bp" "mov ah, 09h" "int 10h" "pop bp" \
    parm[al][bh][bl][cx] modify[ax bx cx dx si di es];

// The cursor: DH row, DL column.
extern "C" uint16_t biosCursor(uint8_t page);
#pragma aux biosCursor = "push bp" "mov ah, 03h" "int 10h" "pop bp" \
    parm[bh] value[dx] modify[ax bx cx si di es];

extern "C" void biosSetCursor(uint8_t page, uint16_t rowColumn);
#pragma aux biosSetCursor = "push bp" "mov ah, 02h" "int 10h" "pop bp" \
    parm[bh][dx] modify[ax bx cx dx si di es];

// The whole screen up ROWS rows, the new bottom rows blank in the attribute.
extern "C" void biosScrollUp(uint8_t rows, uint8_t blankAttribute, uint16_t lowerRight);
#pragma aux biosScrollUp = "push bp" "mov ah, 06h" "xor cx, cx" "int 10h" "pop bp" \
    parm[al][bh][dx] modify[ax bx cx dx si di es];

// VGA and MCGA answer AX=1A00h with AL=1Ah; an EGA changes BL on AH=12h
// BL=10h. A CGA's BIOS has neither function and leaves both as they were.
extern "C" uint8_t vgaAnswer();
#pragma aux vgaAnswer = "push bp" "mov ax, 1A00h" "int 10h" "pop bp" \
    value[al] modify[ax bx cx dx si di es];

extern "C" uint8_t egaAnswer();
#pragma aux egaAnswer = "push bp" "mov ah, 12h" "mov bl, 10h" "int 10h" "pop bp" \
    value[bl] modify[ax bx cx dx si di es];

// COUNT characters from DS:SI into cells at ES:DI in attribute AH.
extern "C" void putCells(uint16_t segment, uint16_t offset, const char* text, uint16_t count, uint8_t cellAttribute);
#pragma aux putCells = \
    "next: lodsb" "stosw" "loop next" \
    parm[es][di][si][cx][ah] modify[al cx si di];

// The same, each cell written at the start of a horizontal retrace (status
// port 3DAh bit 0 rising), with interrupts off for that one write. A
// retrace comes every 64 microseconds, a few looks; after 255 without one
// (no CGA there after all) the cell is written anyway, so nothing hangs.
extern "C" void putCellsInRetrace(uint16_t segment, uint16_t offset, const char* text, uint16_t count,
                                  uint8_t cellAttribute);
#pragma aux putCellsInRetrace = \
    "mov dx, 3DAh" \
    "next: lodsb" "mov bl, al" \
    "mov bh, 0FFh" \
    "shown: in al, dx" "test al, 1" "jz gone" "dec bh" "jnz shown" \
    "gone: cli" \
    "mov bh, 0FFh" \
    "hidden: in al, dx" "test al, 1" "jnz start" "dec bh" "jnz hidden" \
    "start: mov al, bl" "stosw" "sti" \
    "loop next" \
    parm[es][di][si][cx][ah] modify[al bx cx dx si di];

// COUNT cells (character and attribute words) from DS:SI to ES:DI.
extern "C" void putWords(uint16_t segment, uint16_t offset, const uint16_t* cells, uint16_t count);
#pragma aux putWords = "rep movsw" parm[es][di][si][cx] modify exact[cx si di];

// The same in the horizontal retrace, as putCellsInRetrace writes (COUNT
// 1 to 255 in CL, CH counting the looks).
extern "C" void putWordsInRetrace(uint16_t segment, uint16_t offset, const uint16_t* cells, uint8_t count);
#pragma aux putWordsInRetrace = \
    "mov dx, 3DAh" \
    "next: lodsw" "mov bx, ax" \
    "mov ch, 0FFh" \
    "shown: in al, dx" "test al, 1" "jz gone" "dec ch" "jnz shown" \
    "gone: cli" \
    "mov ch, 0FFh" \
    "hidden: in al, dx" "test al, 1" "jnz start" "dec ch" "jnz hidden" \
    "start: mov ax, bx" "stosw" "sti" \
    "dec cl" "jnz next" \
    parm[es][di][si][cl] modify[ax bx cx dx si di];
// clang-format on

void prepareConsole() {
    if (consoleReady) return;
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = videoGetMode;
    videoCall(r);
    uint8_t mode = static_cast<uint8_t>(r.h.al & 0x7F);
    screenColumns = r.h.ah != 0 ? r.h.ah : 80;
    videoPage = r.h.bh;
    consoleReady = 1;
    uint16_t place = biosCursor(videoPage);
    row = biosRow = static_cast<uint8_t>(place >> 8);
    column = biosColumn = static_cast<uint8_t>(place);
    if (mode != 2 && mode != 3 && mode != 7) return;
    uint8_t enhanced = vgaAnswer() == 0x1A || egaAnswer() != 0x10 ? 1 : 0;
    if (enhanced) {
        // The EGA and VGA BIOSes keep the rows less one at 0040:0084.
        uint8_t lastRow = readMemByte(0x0040, 0x0084);
        if (lastRow >= 24 && lastRow < 60) screenRows = static_cast<uint8_t>(lastRow + 1);
    }
    if (row >= screenRows || column >= screenColumns) return;
    textSegment = mode == 7 ? 0xB000 : 0xB800;
    pageOffset = readMemWord(0x0040, 0x004E);
    retraceWrites = mode != 7 && !enhanced ? 1 : 0;
}

void setBiosCursor(uint8_t toRow, uint8_t toColumn) {
    biosSetCursor(videoPage, static_cast<uint16_t>((toRow << 8) | toColumn));
    biosRow = toRow;
    biosColumn = toColumn;
}

// Lines that pass the bottom row back to back share one scroll: an XT's
// BIOS scrolls a CGA in about a video frame, waiting for the retrace,
// however many rows move. Each line past the bottom is held here until something else
// happens (see placeCursor), then the screen goes up by all of them at
// once and they are written into the rows that came free.
enum { heldRowsMost = 24, heldColumns = 80 };
uint16_t heldCells[heldRowsMost][heldColumns];
uint8_t heldLength[heldRowsMost];
uint8_t heldRows;

uint8_t heldRowsLimit() {
    if (screenColumns > heldColumns) return 0;
    return screenRows - 1 < heldRowsMost ? static_cast<uint8_t>(screenRows - 1) : heldRowsMost;
}

uint16_t lowerRight() { return static_cast<uint16_t>(((screenRows - 1) << 8) | (screenColumns - 1)); }

// As the text buffer takes them, with the same string instructions.
void holdCells(const char* text, uint16_t count) {
    void __far* cells = heldCells[heldRows - 1] + column;
    putCells(FP_SEG(cells), FP_OFF(cells), text, count, attribute);
    uint8_t end = static_cast<uint8_t>(column + count);
    if (end > heldLength[heldRows - 1]) heldLength[heldRows - 1] = end;
}

void showHeldRows() {
    if (heldRows == 0) return;
    uint8_t rows = heldRows;
    heldRows = 0;
    biosScrollUp(rows, 0x07, lowerRight());
    for (uint8_t i = 0; i < rows; ++i) {
        if (heldLength[i] == 0) continue;
        uint16_t at = static_cast<uint16_t>(pageOffset + (screenRows - rows + i) * screenColumns * 2);
        if (retraceWrites)
            putWordsInRetrace(textSegment, at, heldCells[i], heldLength[i]);
        else
            putWords(textSegment, at, heldCells[i], heldLength[i]);
    }
    // Always, so that the host's emulator, which follows the text buffer
    // row by row, sees where the rows end.
    setBiosCursor(row, column);
}

// The BIOS's cursor to where the text is, the held lines shown: before
// anything that shows it or writes at it, or may take a while (a key wait,
// a delay, progress, a BIOS call, DOS, the exit).
void placeCursor() {
    showHeldRows();
    if (textSegment != 0 && (biosRow != row || biosColumn != column)) setBiosCursor(row, column);
}

void teletype(uint8_t ch) { biosTeletype(ch, videoPage); }

uint8_t cursorColumn(uint8_t& cursorRow) {
    uint16_t place = biosCursor(videoPage);
    cursorRow = static_cast<uint8_t>(place >> 8);
    return static_cast<uint8_t>(place);
}

// One cell on: the teletype would act on bell, backspace and line feed
// instead of moving, so those glyphs move the cursor themselves.
void stepCursor() {
    uint8_t cursorRow = 0;
    uint8_t at = cursorColumn(cursorRow);
    if (at + 1 < screenColumns) {
        biosSetCursor(videoPage, static_cast<uint16_t>((cursorRow << 8) | (at + 1)));
        return;
    }
    teletype(0x0D);
    teletype(0x0A);
}

// Direct writes: the next row, through the BIOS once a line (the cursor
// moved, or at the bottom the screen scrolled with a light grey row).
void lineDown() {
    column = 0;
    if (row + 1 < screenRows) {
        ++row;
        setBiosCursor(row, 0);
        return;
    }
    if (heldRows >= heldRowsLimit()) showHeldRows();
    if (heldRowsLimit() != 0) {
        heldLength[heldRows++] = 0;
        return;
    }
    biosScrollUp(1, 0x07, lowerRight());
    if (biosRow != row || biosColumn != 0) setBiosCursor(row, 0);
}

// Teletype: line feed before carriage return. When the teletype scrolls,
// the new bottom row takes the attribute of the cell at the cursor. That
// is the blank after the text, light grey (clearToEndOfLine), not the
// line's first cell, which may be coloured; a coloured row scrolled in
// would colour DOS's prompt and the next program's output.
void newLine() {
    if (textSegment != 0) {
        lineDown();
        return;
    }
    teletype(0x0A);
    teletype(0x0D);
}

// A byte of the text as the PC shows it: carriage return moves to column
// 1, every other byte is its glyph in the current colour, written in runs
// up to the end of the row.
void directWrite(const Text& text) {
    const char* next = text.chars;
    int left = text.length;
    while (left > 0) {
        if (*next == '\r') {
            ++next;
            --left;
            // At once through the BIOS: a return is seen nowhere else. A
            // held line is written whole.
            if (column != 0 && heldRows == 0) setBiosCursor(row, 0);
            column = 0;
            continue;
        }
        uint16_t run = 0;
        while (run < left && next[run] != '\r' && run < screenColumns - column) ++run;
        uint16_t at = static_cast<uint16_t>(pageOffset + (row * screenColumns + column) * 2);
        if (heldRows != 0)
            holdCells(next, run);
        else if (retraceWrites)
            putCellsInRetrace(textSegment, at, next, run, attribute);
        else
            putCells(textSegment, at, next, run, attribute);
        next += run;
        left -= run;
        column = static_cast<uint8_t>(column + run);
        if (column >= screenColumns) lineDown();
    }
}

// --- Keys -----------------------------------------------------------------

uint8_t inputKnown;
uint8_t inputIsKeyboard;
uint8_t inputEnded;

// Redirected input (a file, NUL) ends; the keyboard never does.
bool inputFromKeyboard() {
    if (inputKnown) return inputIsKeyboard != 0;
    union REGPACK r;
    clearRegisters(r);
    r.w.ax = 0x4400;  // IOCTL: device information of handle 0
    r.w.bx = 0;
    dosCall(r);
    // A character device that is the console input.
    inputIsKeyboard = (r.w.flags & INTR_CF) == 0 && (r.w.dx & 0x80) != 0 && (r.w.dx & 0x01) != 0 ? 1 : 0;
    inputKnown = 1;
    return inputIsKeyboard != 0;
}

uint8_t readKeyByte() {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosKeyInput;
    dosCall(r);
    return r.h.al;
}

// --- Report file ----------------------------------------------------------

const char reportName[] = "HDCPROBE.TXT";
uint16_t reportHandle;
uint8_t reportOpen;

// The critical-error handler's finding: 0 none, else the DOS code + 1 of
// the first device error since the file call began.
volatile uint8_t criticalError;
// Its answer: Fail (3) from DOS 3.1 on. DOS 2 and 3.0 know only Ignore,
// Retry and Abort; Ignore neither asks nor ends the run, and the call
// during which the error came then fails as Fail would have made it.
uint8_t criticalAnswer;
typedef void(__interrupt __far* InterruptHandler)();
InterruptHandler previousCriticalHandler;
uint8_t criticalHandlerInstalled;

// Never DOS's "Abort, Retry, Ignore?": the run ends with its own one-line
// report instead.
void __interrupt __far onCriticalError(union INTPACK r) {
    if (criticalError == 0) criticalError = static_cast<uint8_t>((r.w.di & 0xFF) + 1);
    r.h.al = criticalAnswer;
}

void installCriticalHandler() {
    if (criticalHandlerInstalled) return;
    criticalAnswer = _osmajor > 3 || (_osmajor == 3 && _osminor >= 10) ? 3 : 0;
    previousCriticalHandler = _dos_getvect(0x24);
    _dos_setvect(0x24, (InterruptHandler)onCriticalError);
    criticalHandlerInstalled = 1;
}

char hexDigit(uint16_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

const char* criticalReason(uint8_t code) {
    // clang-format off
    switch (code) {
        case 0x00: return "write-protected disk";
        case 0x02: return "drive not ready";
        case 0x0A: return "write fault";
        default: return "disk error";
    }
    // clang-format on
}

// DOS's error code named, and given as DOS gave it; a device error that
// came during the call names the cause instead, whatever DOS returned.
Text dosErrorReason(uint16_t error) {
    if (criticalError != 0) return criticalReason(static_cast<uint8_t>(criticalError - 1));
    const char* name;
    // clang-format off
    switch (error) {
        case 0x02: name = "file not found"; break;
        case 0x03: name = "no such directory"; break;
        case 0x04: name = "too many open files"; break;
        case 0x05: name = "access denied"; break;
        case 0x06: name = "invalid handle"; break;
        case 0x13: name = "write-protected disk"; break;
        case 0x15: name = "drive not ready"; break;
        case 0x1D: name = "write fault"; break;
        default: name = "error"; break;
    }
    // clang-format on
    Text reason = name;
    reason.append(" (DOS error ");
    reason.append(hexDigit(error >> 4));
    reason.append(hexDigit(error));
    reason.append("h)");
    return reason;
}

void writeHandle(uint16_t handle, const char* bytes, uint16_t count) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosWriteFile;
    r.w.bx = handle;
    r.w.cx = count;
    r.w.dx = FP_OFF(bytes);
    dosCall(r);
}

void appendText(char* line, uint16_t& length, const char* s) {
    while (*s != 0 && length < 120) line[length++] = *s++;
}

// GLaBIOS once switched the drive's motor off in the middle of a long
// write (its count at 0040:0040h ran out), which then timed out and was
// retried: the count is set high before each file call that may reach the
// disk. The BIOS sets its own count after every call.
void keepMotorOn() { *static_cast<uint8_t __far*>(MK_FP(0x0040, 0x0040)) = 0xFF; }

// A DOS call on the report file; true when it failed, by its carry or by
// a device error during it (which DOS 2 was told to ignore).
bool fileCall(union REGPACK& r) {
    showHeldRows();
    criticalError = 0;
    keepMotorOn();
    dosCall(r);
    return (r.w.flags & INTR_CF) != 0 || criticalError != 0;
}

enum { sectorSize = reportSectorSize };
const char endOfText = 0x1A;
char reportHeld[reportBufferSize];
uint16_t reportHeldLength;
uint8_t reportHeldNew;  // bytes held that are not on the disk yet
uint32_t reportBase;
uint32_t reportFileSize;   // the file's length, padding included
uint32_t reportEnd;        // where the report's own bytes on the disk end
uint16_t reportDuplicate;  // an open duplicate of the handle, or 0

// The handle's file pointer to OFFSET, and COUNT bytes written there (0
// bytes ends the file there): no checks, for the way out.
void seekAndWrite(uint32_t offset, const char* bytes, uint16_t count) {
    union REGPACK r;
    clearRegisters(r);
    r.w.ax = dosMoveFilePointer << 8;
    r.w.bx = reportHandle;
    r.w.cx = static_cast<uint16_t>(offset >> 16);
    r.w.dx = static_cast<uint16_t>(offset);
    if (fileCall(r)) return;
    clearRegisters(r);
    r.h.ah = dosWriteFile;
    r.w.bx = reportHandle;
    r.w.cx = count;
    r.w.dx = FP_OFF(bytes);
    fileCall(r);
}

void closeHandle(uint16_t handle) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosCloseFile;
    r.w.bx = handle;
    fileCall(r);
}

// The run ends here: one line on standard error. What was written stays,
// without the 1Ah padding of its last sector, so that the file ends in
// the report's own bytes; REASON was found first, whatever the way out
// meets.
void failReport(const char* verb, const Text& reason) {
    if (reportOpen) {
        reportOpen = 0;
        // Also after a failed write, which may have put some of its bytes in.
        seekAndWrite(reportEnd, reportHeld, 0);
        if (reportDuplicate != 0) closeHandle(reportDuplicate);
        reportDuplicate = 0;
        closeHandle(reportHandle);
    }
    // Standard error shares the screen: start it on a line of its own.
    prepareConsole();
    uint8_t cursorRow = 0;
    if (textSegment != 0 ? column != 0 : cursorColumn(cursorRow) != 0) newLine();
    placeCursor();
    char line[128];
    uint16_t length = 0;
    appendText(line, length, "HDCPROBE: cannot ");
    appendText(line, length, verb);
    appendText(line, length, " ");
    appendText(line, length, reportName);
    appendText(line, length, ": ");
    for (int i = 0; i < reason.length && length < 120; ++i) line[length++] = reason.chars[i];
    line[length++] = '\r';
    line[length++] = '\n';
    writeHandle(2, line, length);
    dosFinish();
    exit(1);
}

// Writes COUNT bytes at the file pointer and gives what DOS wrote; a
// failed call ends the run, with OR_ELSE as its cause when given.
uint16_t writeReportBytes(const char* bytes, uint16_t count, const char* orElse) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosWriteFile;
    r.w.bx = reportHandle;
    r.w.cx = count;
    r.w.dx = FP_OFF(bytes);
    if (fileCall(r)) {
        if (orElse != 0) failReport("write", orElse);
        failReport("write", dosErrorReason(r.w.ax));
    }
    return r.w.ax;
}

void seekReport(uint32_t offset) {
    union REGPACK r;
    clearRegisters(r);
    r.w.ax = dosMoveFilePointer << 8;
    r.w.bx = reportHandle;
    r.w.cx = static_cast<uint16_t>(offset >> 16);
    r.w.dx = static_cast<uint16_t>(offset);
    if (fileCall(r)) failReport("write", dosErrorReason(r.w.ax));
}

// The report goes to DOS in whole sectors, from the start of the sector
// where it ends: DOS then writes them without first reading a sector to
// change part of it. The held bytes begin at reportBase, a sector's
// start: the part of the last sector already on the disk, then what is
// new. A write that must put the end on the disk pads the last sector with
// 1Ah (DOS's end of text); the next one writes over the padding, and the
// close cuts what is left of it away.
// The held bytes are moved and filled with one string instruction each: a
// compiled byte loop costs the 8088 several times as much, on every byte
// of the report.
extern "C" void moveBytes(char* to, const char* from, uint16_t count);
#pragma aux moveBytes = \
    "push ds" \
    "pop es" \
    "rep movsb" parm[di][si][cx] modify exact[es di si cx];

extern "C" void fillBytes(char* to, char value, uint16_t count);
#pragma aux fillBytes = \
    "push ds" \
    "pop es" \
    "rep stosb" parm[di][al][cx] modify exact[es di cx];

// COUNT bytes of the held ones are on the disk from reportBase.
void noteWritten(uint16_t count) {
    if (reportBase + count > reportFileSize) reportFileSize = reportBase + count;
    uint32_t own = reportBase + (count < reportHeldLength ? count : reportHeldLength);
    if (own > reportEnd) reportEnd = own;
}

void writeHeld(uint16_t count) {
    seekReport(reportBase);
    uint16_t written = writeReportBytes(reportHeld, count, 0);
    // A disk too full for the whole: MS-DOS and PC DOS then write nothing,
    // FreeDOS what fits. What still fits goes in sector-sized pieces, so
    // that the file keeps every byte of the report that the disk holds.
    while (written < count) {
        uint16_t piece = count - written < sectorSize ? static_cast<uint16_t>(count - written) : sectorSize;
        uint16_t n = writeReportBytes(reportHeld + written, piece, "disk full");
        written = static_cast<uint16_t>(written + n);
        if (n < piece) {
            noteWritten(written);
            failReport("write", "disk full");
        }
    }
    noteWritten(count);
}

// The held bytes up to the end of the held part of the last sector move
// to the front: the sectors before are on the disk.
void keepLastSector(uint16_t written) {
    uint16_t whole = static_cast<uint16_t>(reportHeldLength & ~(sectorSize - 1));
    if (whole > written) whole = written;
    moveBytes(reportHeld, reportHeld + whole, static_cast<uint16_t>(reportHeldLength - whole));
    reportHeldLength = static_cast<uint16_t>(reportHeldLength - whole);
    reportBase += whole;
}

// Everything held onto the disk, the last sector padded.
void writeReportPadded() {
    if (!reportOpen || !reportHeldNew) return;
    uint16_t padded = static_cast<uint16_t>((reportHeldLength + sectorSize - 1) & ~(sectorSize - 1));
    fillBytes(reportHeld + reportHeldLength, endOfText, static_cast<uint16_t>(padded - reportHeldLength));
    writeHeld(padded);
    keepLastSector(padded);
    reportHeldNew = 0;
}

void reportWrite(const char* bytes, uint16_t count) {
    if (!reportOpen) return;
    if (reportHeldLength + count > reportBufferSize) {
        // The whole sectors held; the rest waits for more.
        uint16_t whole = static_cast<uint16_t>(reportHeldLength & ~(sectorSize - 1));
        if (whole != 0) {
            writeHeld(whole);
            keepLastSector(whole);
        }
    }
    moveBytes(reportHeld + reportHeldLength, bytes, count);
    reportHeldLength = static_cast<uint16_t>(reportHeldLength + count);
    reportHeldNew = 1;
}

// One handle call on the report file: AH=45h (BX the handle), 3Eh, 68h.
uint16_t reportHandleCall(uint8_t function, uint16_t handle) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = function;
    r.w.bx = handle;
    bool failed = fileCall(r);
    if (function == dosDuplicateHandle && (r.w.flags & INTR_CF) == 0) reportDuplicate = r.w.ax;
    if (function == dosCloseFile && handle == reportDuplicate) reportDuplicate = 0;
    if (failed) failReport(function == dosCloseFile && handle == reportHandle ? "close" : "write", dosErrorReason(r.w.ax));
    return r.w.ax;
}

// --- Command tail ---------------------------------------------------------

// The tail in the PSP: a length byte at 80h, the characters from 81h, a
// carriage return after them.
uint8_t tailByte(uint8_t index) { return readMemByte(_psp, static_cast<uint16_t>(0x81 + index)); }

uint8_t tailLength() {
    uint8_t n = readMemByte(_psp, 0x80);
    if (n > 127) n = 127;
    for (uint8_t i = 0; i < n; ++i)
        if (tailByte(i) == 0x0D) return i;
    return n;
}

}  // namespace

// --- Processor ------------------------------------------------------------

void dataAddress(void* object, uint16_t size, uint16_t& segment, uint16_t& offset) {
    (void)size;
    void __far* p = object;
    segment = FP_SEG(p);
    offset = FP_OFF(p);
}

void callInterrupt(uint8_t interruptNumber, RegisterBlock& registers) {
    placeCursor();
    union REGPACK r;
    r.w.ax = registers.ax.x;
    r.w.bx = registers.bx.x;
    r.w.cx = registers.cx.x;
    r.w.dx = registers.dx.x;
    r.w.bp = registers.bp;
    r.w.si = registers.si;
    r.w.di = registers.di;
    r.w.ds = registers.ds;
    r.w.es = registers.es;
    r.w.flags = 0;
    intr(interruptNumber, &r);
    registers.ax.x = r.w.ax;
    registers.bx.x = r.w.bx;
    registers.cx.x = r.w.cx;
    registers.dx.x = r.w.dx;
    registers.bp = r.w.bp;
    registers.si = r.w.si;
    registers.di = r.w.di;
    registers.ds = r.w.ds;
    registers.es = r.w.es;
    registers.flags = static_cast<uint16_t>(r.w.flags);
}

// --- Console --------------------------------------------------------------

// A byte of the text as the PC shows it: carriage return moves to column
// 1, every other byte is its glyph in the current colour. The page and
// colour stay the same through a text.
void consoleWrite(const Text& text) {
    prepareConsole();
    if (textSegment != 0) {
        directWrite(text);
        return;
    }
    uint8_t page = videoPage;
    uint8_t cellAttribute = attribute;
    const char* next = text.chars;
    for (int left = text.length; left > 0; --left) {
        uint8_t ch = static_cast<uint8_t>(*next++);
        if (ch == 0x0D) {
            biosTeletype(0x0D, page);
            continue;
        }
        biosWriteCells(ch, page, cellAttribute, 1);
        if (ch == 0x07 || ch == 0x08 || ch == 0x0A)
            stepCursor();
        else
            biosTeletype(ch, page);
    }
}

void consoleWriteLn(const Text& text) {
    consoleWrite(text);
    newLine();
}

void consoleShow() { showHeldRows(); }

void setTextColor(uint8_t color) { attribute = static_cast<uint8_t>((attribute & 0xF0) | (color & 0x0F)); }

// In light grey whatever the colour: a blank shows none, and the cell at
// the cursor gives its attribute to the row a scroll brings in.
void clearToEndOfLine() {
    prepareConsole();
    placeCursor();
    uint8_t cursorRow = 0;
    uint8_t at = textSegment != 0 ? column : cursorColumn(cursorRow);
    if (at < screenColumns) biosWriteCells(' ', videoPage, 0x07, static_cast<uint16_t>(screenColumns - at));
}

// --- Keys -----------------------------------------------------------------

bool keyWaiting() {
    placeCursor();
    // A run may end at a key wait (Ctrl-C): DOS then closes the file, and
    // the lines shown so far should be in it.
    writeReportPadded();
    if (inputEnded) return true;
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosInputStatus;
    dosCall(r);
    if (r.h.al != 0) return true;
    // At the end of redirected input every wait returns at once.
    if (!inputFromKeyboard()) {
        inputEnded = 1;
        return true;
    }
    return false;
}

char takeKey() {
    if (inputEnded) return 0;
    uint8_t key = readKeyByte();
    // An extended key comes as 00h and its scan code: one key press.
    if (key == 0 && inputFromKeyboard()) readKeyByte();
    return static_cast<char>(key);
}

// --- Timer and clock ------------------------------------------------------

// The BIOS tick count at 0040:006Ch, 18.2065 ticks a second. Only its low
// word is watched: one instruction reads it, so a tick cannot tear it, and
// it changes at every tick, also at the wrap to 0 at midnight. INT 1Ah is
// not used, so DOS still sees the midnight flag and moves its date on.
void delayMs(uint16_t milliseconds, DelayWork work) {
    placeCursor();
    // Whole ticks that cover the time (a tick is 54.9254 ms), plus one for
    // the part of a tick already gone when the wait starts.
    uint32_t ticks = (static_cast<uint32_t>(milliseconds) * 10000UL + 549253UL) / 549254UL + 1;
    if (milliseconds == 0) ticks = 0;
    volatile uint16_t __far* tickLow = static_cast<volatile uint16_t __far*>(MK_FP(0x0040, 0x006C));
    _enable();
    uint16_t last = *tickLow;
    if (work == commitReportFirst) {
        reportFileCommit();
        // The ticks gone meanwhile count. At midnight the count starts
        // again from 0: the wait is then counted from here.
        uint16_t now = *tickLow;
        uint16_t passed = static_cast<uint16_t>(now - last);
        if (passed < 0x8000) ticks = passed >= ticks ? 0 : ticks - passed;
        last = now;
    }
    while (ticks > 0) {
        uint16_t now = *tickLow;
        if (now == last) continue;
        last = now;
        --ticks;
    }
}

void getLocalDate(uint16_t& year, uint8_t& month, uint8_t& day) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosGetDate;
    dosCall(r);
    year = r.w.cx;
    month = r.h.dh;
    day = r.h.dl;
}

void getLocalTime(uint8_t& hour, uint8_t& minute, uint8_t& second) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosGetTime;
    dosCall(r);
    hour = r.h.ch;
    minute = r.h.cl;
    second = r.h.dh;
}

// --- Command tail ---------------------------------------------------------

Text commandTail() {
    Text tail;
    uint8_t n = tailLength();
    for (uint8_t i = 0; i < n; ++i) tail.append(static_cast<char>(tailByte(i)));
    return tail;
}

// --- Report file ----------------------------------------------------------

void reportFileCreate() {
    installCriticalHandler();
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosCreateFile;
    r.w.cx = 0;  // a plain file
    r.w.dx = FP_OFF(reportName);
    bool failed = fileCall(r);
    // DOS 2 may carry on after an ignored error and give a handle: it is
    // closed on the way out.
    if ((r.w.flags & INTR_CF) == 0) {
        reportHandle = r.w.ax;
        reportOpen = 1;
    }
    if (failed) failReport("create", dosErrorReason(r.w.ax));
}

void reportFileWrite(const Text& text) { reportWrite(text.chars, text.length); }

void reportFileWriteLn(const Text& text) {
    reportWrite(text.chars, static_cast<uint16_t>(text.length));
    reportWrite("\r\n", 2);
}

// DOS writes a file's length into its directory entry only when the file
// is committed (AH=68h, DOS 3.3 and later) or a handle of it is closed:
// before 3.3 a duplicate of the handle is closed instead.
void reportFileCommit() {
    if (!reportOpen) return;
    writeReportPadded();
    if (_osmajor > 3 || (_osmajor == 3 && _osminor >= 30)) {
        reportHandleCall(dosCommitFile, reportHandle);
        return;
    }
    uint16_t duplicate = reportHandleCall(dosDuplicateHandle, reportHandle);
    reportHandleCall(dosCloseFile, duplicate);
}

void reportFileClose() {
    if (!reportOpen) return;
    writeReportPadded();
    if (reportFileSize > reportEnd) {
        seekReport(reportEnd);
        writeReportBytes(reportHeld, 0, 0);
    }
    reportOpen = 0;
    reportHandleCall(dosCloseFile, reportHandle);
}

// --- End of the program ---------------------------------------------------

void dosFinish() {
    placeCursor();
    attribute = 0x07;
    if (criticalHandlerInstalled) {
        _dos_setvect(0x24, previousCriticalHandler);
        criticalHandlerInstalled = 0;
    }
}
