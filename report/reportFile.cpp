#include "report/reportFile.h"

#include <stdint.h>

#include "machine/machine.h"

namespace {

enum { sectorSize = reportSectorSize };
const char endOfText = 0x1A;

// The held bytes begin at heldBase, a sector's start: the part of the last
// sector already on the disk, then what is new. Whole sectors go to DOS,
// which then writes them without first reading a sector to change part of
// it. A write that must put the end on the disk pads the last sector with
// 1Ah; the next one writes over the padding, and the close cuts what is
// left of it away.
char held[reportBufferSize];
uint16_t heldLength;
uint8_t heldNew;  // bytes held that are not on the disk yet
uint32_t heldBase;
uint32_t fileSize;   // the file's length, padding included
uint32_t reportEnd;  // where the report's own bytes on the disk end
uint8_t fileOpen;

// The run ends here. What was written stays, without the 1Ah padding of
// its last sector, so that the file ends in the report's own bytes; CAUSE
// was met first, and stands whatever the way out meets.
void fail(const char* verb, uint16_t cause, int exitCode = reportFailedExit) {
    if (fileOpen) {
        fileOpen = 0;
        // Also after a failed write, which may have put some of its bytes in.
        if (fileSeek(reportEnd) == fileFine) fileTruncate();
        fileClose();
    }
    fileFailed(verb, cause, exitCode);
}

// COUNT bytes of the held ones are on the disk from heldBase.
void noteWritten(uint16_t count) {
    if (heldBase + count > fileSize) fileSize = heldBase + count;
    uint32_t own = heldBase + (count < heldLength ? count : heldLength);
    if (own > reportEnd) reportEnd = own;
}

// The first COUNT held bytes onto the disk. A disk too full for them all:
// MS-DOS and PC DOS then write nothing, FreeDOS what fits. What still fits
// goes in sector-sized pieces, so that the file keeps every byte of the
// report that the disk holds; the first piece that falls short ends the
// run, and once a write has fallen short, any failure is the full disk's.
bool writeHeld(uint16_t count) {
    uint16_t written = 0;
    uint16_t cause = fileSeek(heldBase);
    if (cause == fileFine) cause = fileWrite(held, count, written);
    while (cause == fileFine && written < count) {
        uint16_t piece = static_cast<uint16_t>(count - written);
        if (piece > sectorSize) piece = sectorSize;
        uint16_t landed = 0;
        if (fileWrite(held + written, piece, landed) != fileFine || landed < piece) cause = fileDiskFull;
        written = static_cast<uint16_t>(written + landed);
    }
    noteWritten(written);
    if (cause == fileFine) return true;
    fail("write", cause);
    return false;
}

// The held bytes up to the end of the held part of the last sector move
// to the front: the sectors before are on the disk.
void keepLastSector(uint16_t written) {
    uint16_t whole = static_cast<uint16_t>(heldLength & ~(sectorSize - 1));
    if (whole > written) whole = written;
    copyBytes(held, held + whole, static_cast<uint16_t>(heldLength - whole));
    heldLength = static_cast<uint16_t>(heldLength - whole);
    heldBase += whole;
}

// Everything held onto the disk, the last sector padded.
bool writePadded() {
    if (!heldNew) return true;
    uint16_t padded = static_cast<uint16_t>((heldLength + sectorSize - 1) & ~(sectorSize - 1));
    fillBytes(held + heldLength, endOfText, static_cast<uint16_t>(padded - heldLength));
    if (!writeHeld(padded)) return false;
    keepLastSector(padded);
    heldNew = 0;
    return true;
}

void reportWrite(const char* bytes, uint16_t count) {
    if (!fileOpen) return;
    if (heldLength + count > reportBufferSize) {
        // The whole sectors held; the rest waits for more.
        uint16_t whole = static_cast<uint16_t>(heldLength & ~(sectorSize - 1));
        if (whole != 0) {
            if (!writeHeld(whole)) return;
            keepLastSector(whole);
        }
    }
    copyBytes(held + heldLength, bytes, count);
    heldLength = static_cast<uint16_t>(heldLength + count);
    heldNew = 1;
}

}  // namespace

void reportFileCreate() {
    heldLength = 0;
    heldNew = 0;
    heldBase = fileSize = reportEnd = 0;
    // A provider whose DOS carried on after an error may hold the file
    // open: the way out closes it.
    fileOpen = 1;
    uint16_t cause = fileCreate();
    if (cause != fileFine) fail("create", cause, reportNotCreatedExit);
}

void reportFileWrite(const Text& text) { reportWrite(text.chars, static_cast<uint16_t>(text.length)); }

void reportFileWriteLn(const Text& text) {
    reportWrite(text.chars, static_cast<uint16_t>(text.length));
    reportWrite("\r\n", 2);
}

void reportFileWriteLn(const char* text) { reportFileWriteLn(Text(text)); }

void reportFileCommit() {
    if (!fileOpen || !writePadded()) return;
    uint16_t cause = fileCommit();
    if (cause != fileFine) fail("write", cause);
}

void reportFileClose() {
    if (!fileOpen || !writePadded()) return;
    if (fileSize > reportEnd) {
        uint16_t cause = fileSeek(reportEnd);
        if (cause == fileFine) cause = fileTruncate();
        if (cause != fileFine) {
            fail("write", cause);
            return;
        }
    }
    fileOpen = 0;
    uint16_t cause = fileClose();
    if (cause != fileFine) fileFailed("close", cause, reportFailedExit);
}
