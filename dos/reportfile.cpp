// The DOS provider's file calls on HDCPROBE.TXT, through DOS handles, and
// its one-line report of a failure.
#include <stdlib.h>

#include "dos/dos.h"
#include "dos/provider.h"
#include "machine/interrupts.h"

namespace {

const char reportName[] = "HDCPROBE.TXT";
uint16_t reportHandle;
uint8_t handleOpen;
uint16_t reportDuplicate;  // an open duplicate of the handle, or 0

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

// A failure's cause: a device error that came during the call, whatever
// DOS returned, else DOS's error code.
enum { deviceErrorCause = 0x100, dosErrorCause = 0x200 };

// A cause named, and a DOS error code given as DOS gave it.
Text causeText(uint16_t cause) {
    if (cause == fileDiskFull) return "disk full";
    if (cause < dosErrorCause) return criticalReason(static_cast<uint8_t>(cause - deviceErrorCause));
    uint8_t error = static_cast<uint8_t>(cause - dosErrorCause);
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

// The registers of a write of COUNT bytes to a handle.
void writeRegisters(union REGPACK& r, uint16_t handle, const char* bytes, uint16_t count) {
    clearRegisters(r);
    r.h.ah = dosWriteFile;
    r.w.bx = handle;
    r.w.cx = count;
    r.w.dx = FP_OFF(bytes);
}

void appendText(char* line, uint16_t& length, const char* s) {
    while (*s != 0 && length < 120) line[length++] = *s++;
}

// GLaBIOS once switched the drive's motor off in the middle of a long
// write (its count at 0040:0040h ran out), which then timed out and was
// retried: the count is set high before each file call that may reach the
// disk. The BIOS sets its own count after every call.
void keepMotorOn() { *static_cast<uint8_t __far*>(MK_FP(0x0040, 0x0040)) = 0xFF; }

// A DOS call on the report file: its failure's cause, by its carry or by a
// device error during it (which DOS 2 was told to ignore), or fileFine.
uint16_t fileCall(union REGPACK& r) {
    criticalError = 0;
    keepMotorOn();
    dosCall(r);
    if (criticalError != 0) return static_cast<uint16_t>(deviceErrorCause + criticalError - 1);
    if ((r.w.flags & INTR_CF) == 0) return fileFine;
    return static_cast<uint16_t>(dosErrorCause + r.h.al);
}

// No handle, no call: what the way out after a failed create meets.
const uint16_t noHandle = dosErrorCause + 0x06;

// One handle call on the report file: AH=45h (BX the handle), 3Eh, 68h.
uint16_t handleCall(uint8_t function, uint16_t handle) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = function;
    r.w.bx = handle;
    uint16_t cause = fileCall(r);
    // A duplicate DOS 2 gave despite an ignored error is closed on the way out.
    if (function == dosDuplicateHandle && (r.w.flags & INTR_CF) == 0) reportDuplicate = r.w.ax;
    return cause;
}

}  // namespace

uint16_t fileCreate() {
    installCriticalHandler();
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosCreateFile;
    r.w.cx = 0;  // a plain file
    r.w.dx = FP_OFF(reportName);
    uint16_t cause = fileCall(r);
    // DOS 2 may carry on after an ignored error and give a handle: it is
    // closed on the way out.
    if ((r.w.flags & INTR_CF) == 0) {
        reportHandle = r.w.ax;
        handleOpen = 1;
    }
    return cause;
}

uint16_t fileSeek(uint32_t offset) {
    if (!handleOpen) return noHandle;
    union REGPACK r;
    clearRegisters(r);
    r.w.ax = dosMoveFilePointer << 8;
    r.w.bx = reportHandle;
    r.w.cx = static_cast<uint16_t>(offset >> 16);
    r.w.dx = static_cast<uint16_t>(offset);
    return fileCall(r);
}

uint16_t fileWrite(const char* bytes, uint16_t count, uint16_t& written) {
    written = 0;
    if (!handleOpen) return noHandle;
    union REGPACK r;
    writeRegisters(r, reportHandle, bytes, count);
    uint16_t cause = fileCall(r);
    if (cause == fileFine) written = r.w.ax;
    return cause;
}

// A write of no bytes ends the file at the pointer.
uint16_t fileTruncate() {
    uint16_t written;
    return fileWrite(reportName, 0, written);
}

// DOS writes a file's length into its directory entry only when the file
// is committed (AH=68h, DOS 3.3 and later) or a handle of it is closed:
// before 3.3 a duplicate of the handle is closed instead.
uint16_t fileCommit() {
    if (!handleOpen) return noHandle;
    if (_osmajor > 3 || (_osmajor == 3 && _osminor >= 30)) return handleCall(dosCommitFile, reportHandle);
    uint16_t cause = handleCall(dosDuplicateHandle, reportHandle);
    if (cause != fileFine) return cause;
    uint16_t duplicate = reportDuplicate;
    reportDuplicate = 0;
    return handleCall(dosCloseFile, duplicate);
}

uint16_t fileClose() {
    if (!handleOpen) return noHandle;
    handleOpen = 0;
    if (reportDuplicate != 0) handleCall(dosCloseFile, reportDuplicate);
    reportDuplicate = 0;
    return handleCall(dosCloseFile, reportHandle);
}

// The run ends here: one line on standard error, and the exit code.
void fileFailed(const char* verb, uint16_t cause, int exitCode) {
    // Standard error shares the screen: start it on a line of its own.
    startOwnLine();
    Text reason = causeText(cause);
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
    union REGPACK r;
    writeRegisters(r, 2, line, length);
    dosCall(r);
    dosFinish();
    exit(exitCode);
}
