// The DOS provider's report file, HDCPROBE.TXT, through DOS handles.
#include <stdlib.h>

#include "dos/dos.h"
#include "dos/provider.h"
#include "machine/interrupts.h"

namespace {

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

// The registers of a write of COUNT bytes to a handle, and of a move of
// the report's file pointer to OFFSET.
void writeRegisters(union REGPACK& r, uint16_t handle, const char* bytes, uint16_t count) {
    clearRegisters(r);
    r.h.ah = dosWriteFile;
    r.w.bx = handle;
    r.w.cx = count;
    r.w.dx = FP_OFF(bytes);
}

void seekRegisters(union REGPACK& r, uint16_t handle, uint32_t offset) {
    clearRegisters(r);
    r.w.ax = dosMoveFilePointer << 8;
    r.w.bx = handle;
    r.w.cx = static_cast<uint16_t>(offset >> 16);
    r.w.dx = static_cast<uint16_t>(offset);
}

void writeHandle(uint16_t handle, const char* bytes, uint16_t count) {
    union REGPACK r;
    writeRegisters(r, handle, bytes, count);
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
    seekRegisters(r, reportHandle, offset);
    if (fileCall(r)) return;
    writeRegisters(r, reportHandle, bytes, count);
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
    startOwnLine();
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
    writeRegisters(r, reportHandle, bytes, count);
    if (fileCall(r)) {
        if (orElse != 0) failReport("write", orElse);
        failReport("write", dosErrorReason(r.w.ax));
    }
    return r.w.ax;
}

void seekReport(uint32_t offset) {
    union REGPACK r;
    seekRegisters(r, reportHandle, offset);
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

}  // namespace

// Everything held onto the disk, the last sector padded.
void writeReportPadded() {
    if (!reportOpen || !reportHeldNew) return;
    uint16_t padded = static_cast<uint16_t>((reportHeldLength + sectorSize - 1) & ~(sectorSize - 1));
    fillBytes(reportHeld + reportHeldLength, endOfText, static_cast<uint16_t>(padded - reportHeldLength));
    writeHeld(padded);
    keepLastSector(padded);
    reportHeldNew = 0;
}

namespace {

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

}  // namespace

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

void reportFileFinish() {
    if (criticalHandlerInstalled) {
        _dos_setvect(0x24, previousCriticalHandler);
        criticalHandlerInstalled = 0;
    }
}
