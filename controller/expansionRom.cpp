/*
 * Examines the option ROM at C8000 and prints a report on it, from the signature through the size
 * byte, checksum and CRC-32 to an identity. checkExpansionRom drives the sequence and stores each
 * finding in the globals below, which the report functions then read, so the size must be stored
 * before they run. Fatal findings set abortRequested and end the check early, while lesser ones
 * pause for a key and let it go on. Identification tries the CRC catalogue first and falls back on
 * the XTIDE signature in the ROM.
 */
#include "controller/expansionRom.h"

#include "controller/controllerCatalogue.h"
#include "controller/xtide.h"
#include "machine/machine.h"
#include "measure/checksum.h"
#include "measure/crc32.h"
#include "report/format.h"
#include "report/runFlags.h"
#include "report/writer.h"

// Counts units of 512 bytes, so 10h declares 16 x 512 = 8192 bytes, or 8 KB.
uint8_t romSizeByte;
Text declaredSizeText;
Text checksumText;
uint8_t crcSizeByte;
Text crcSizeText;
RomIdentity controllerRom;
// Also printed when the XTIDE signature identifies the ROM, since its CRC was still not in the
// catalogue.
const char crcNotFoundText[] = "[CRC NOT IN MY DATABASE]";

// The order matters. Zero goes first because it would pass both bit tests. Bit 0 means a half KB
// (11h is 8.5 KB) and bit 1 an odd number of KB (0Eh is 7 KB), so only multiples of 2 KB reach the
// range tests. There 64 units, or 32 KB, is the largest size accepted, and 04h is the only value
// left to count as small.
SizeVerdict sizeVerdictOf(uint8_t sizeByte) {
    if (sizeByte == 0) return sizeZero;
    if (sizeByte & 0x01) return sizeOddKb;
    if (sizeByte & 0x02) return sizeOddTwoKb;
    if (sizeByte > 64) return sizeTooLarge;
    if (sizeByte < 8) return sizeSmall;
    if (sizeByte > largestCrcSizeByte) return sizeLarge;
    return sizeUsual;
}

// Sizes above the limit are cut to it; smaller ones are hashed whole.
uint8_t crcSizeByteOf(uint8_t sizeByte) {
    return sizeByte > largestCrcSizeByte ? static_cast<uint8_t>(largestCrcSizeByte) : sizeByte;
}

// The lookup clears identity even when it finds nothing, so a romNotFound result leaves no details
// from an earlier ROM. The signature is read from the ROM itself and only after the catalogue has
// failed, so a catalogue row takes precedence.
RomFoundBy identifyControllerRom(RomIdentity& identity, const Text& crc, uint16_t segment) {
    lookupControllerRom(identity, crc);
    if (identity.found == 1) return romByCatalogue;
    Text title = getXtideTitle(segment);
    if (title.length == 0) return romNotFound;
    identity.found = 1;
    identity.classText = "IDE";
    identity.line1 = title;
    identity.line2 = getXtideVersion(segment);
    return romBySignature;
}

namespace {

const uint16_t romSegment = 0xC800;
// Width of a label up to and including "= ", so continuation lines start under the first value.
const int16_t labelWidth = 25;

// Every finding starts after two empty lines.
void beginNotice() {
    writeOutLn("");
    writeOutLn("");
}

// Only raises the flag and stops nothing by itself: the caller must still return after the report.
void beginFatal() {
    beginNotice();
    abortRequested = 1;
}

void endWithAbort() {
    writeLnRed("           Aborting ...");
    writeLnRed("");
}

void endWithPause() {
    writeOutLn("");
    pauseForKey();
    writeOutLn("");
}

// The spaces(11) in the reports that follow this line match the width of " PROBLEM - ", which
// keeps their text aligned.
void sizeByteProblemLine() {
    writeRed(" PROBLEM - The size byte (third byte) is " + byteToHex(romSizeByte));
    writeLnRed(" which equates to " + declaredSizeText + ".");
}

void reportNoRom() {
    beginFatal();
    writeLnRed(" PROBLEM - No BIOS expansion ROM at C8000");
    writeLnRed("           (First two bytes at C8000 are not 55 and AA)");
    writeLnRed("");
    endWithAbort();
}

void reportZeroSize() {
    beginFatal();
    writeLnRed(" PROBLEM - The size byte (third byte) of the BIOS expansion ROM is 00h");
    writeLnRed("           A size of 0 KB is illegal for a ROM at C8000.");
    writeLnRed("           The BIOS expansion ROM is corrupt.");
    writeLnRed("");
    endWithAbort();
}

void reportOddSize() {
    beginFatal();
    sizeByteProblemLine();
    writeLnRed(spaces(11) + declaredSizeText + " is not a whole number (1,2,3,...)");
    writeLnRed("           I have never encountered that in a BIOS expansion ROM.");
    writeLnRed("           I highly suspect that the BIOS expansion ROM is corrupt.");
    writeLnRed("");
    endWithAbort();
}

void reportSizeNotMultipleOf2K() {
    beginFatal();
    sizeByteProblemLine();
    writeLnRed(spaces(11) + declaredSizeText + " is not a multiple of 2 KB.");
    writeLnRed("           All BIOS expansion ROM's that I have encountered, have a size");
    writeLnRed("           byte that equates to a multiple of 2 KB.");
    writeLnRed("           That is because of the way that the IBM PC's POST is coded");
    writeLnRed("           (searches for expansion ROM's in 2 KB increments).");
    writeLnRed("           I highly suspect that the BIOS expansion ROM is corrupt.");
    writeLnRed("");
    endWithAbort();
}

// The smallest size byte that gets here is 44h, 68 units or 34 KB, because the bit tests catch 41h
// to 43h first.
void reportSizeTooLarge() {
    beginFatal();
    sizeByteProblemLine();
    writeLnRed(spaces(11) + declaredSizeText + " is too large for an XT-class HDD controller.");
    writeLnRed("           I suspect that the BIOS expansion ROM is corrupt.");
    writeLnRed("");
    endWithAbort();
}

// Not fatal: abortRequested stays as it was and the ROM is still measured.
void reportSmallSize() {
    beginNotice();
    sizeByteProblemLine();
    writeLnRed("           All XT-class HDD controllers that I have encountered have,");
    writeLnRed("           a size byte that equates to a figure of 4 KB or greater.");
    writeLnRed("           The BIOS expansion ROM may be corrupt.");
    writeLnRed("           Treat the BIOS expansion ROM with suspicion.");
    endWithPause();
}

void reportBadChecksum(const Text& checksum8) {
    beginNotice();
    writeOutLn(" WARNING - The 8-bit checksum of the declared size is " + checksum8 + ".");
    writeOutLn("           It should be 00.");
    writeOutLn("           Treat the BIOS expansion ROM with suspicion.");
    endWithPause();
}

// Called once the CRC length has been cut, so the restriction it announces is already in force.
void reportLargeSize() {
    beginNotice();
    writeOutLn("INFO - There is a BIOS expansion ROM at C8000, and its size byte (third byte)");
    writeOut("       is " + byteToHex(romSizeByte) + "h. That equates to a size of ");
    writeOutLn(declaredSizeText + ", a size that is unusally large");
    writeOutLn("       for an XT-class HDD controller. Normally seen is 8 KB or less.");
    writeOutLn("       Some XT-class HDD controllers have an 8 KB ROM, but the size byte");
    writeOutLn("       erroneously indicates more than 8 KB. Because of that possibility,");
    writeOutLn("       I will now restrict CRC32 operations to the first 8 KB.");
    endWithPause();
}

void reportScsi() {
    beginFatal();
    writeLnRed(" PROBLEM - The BIOS expansion ROM is for a SCSI card.");
    endWithAbort();
}

void reportXtide() {
    beginFatal();
    writeLnRed(" PROBLEM - The XTIDE Universal BIOS (XUB) is not supported.");
    writeLnRed("           XUB is for IDE, not MFM/RLL.");
    endWithAbort();
}

void reportUnidentified() {
    beginFatal();
    writeLnRed(" PROBLEM - I cannot identify the BIOS expansion ROM at C8000.");
    endWithAbort();
}

// The size byte decides whether the ROM is worth measuring at all.
bool sizeIsPlausible() {
    // clang-format off
    switch (sizeVerdictOf(romSizeByte)) {
        case sizeZero: reportZeroSize(); return false;
        case sizeOddKb: reportOddSize(); return false;
        case sizeOddTwoKb: reportSizeNotMultipleOf2K(); return false;
        case sizeTooLarge: reportSizeTooLarge(); return false;
        case sizeSmall: reportSmallSize(); return true;
        // Covers the usual and the large sizes; the notice for a large one waits until its
        // checksums have been printed.
        default: return true;
    }
    // clang-format on
}

// Unused identity lines are empty and would otherwise print as blank rows.
void writeIdentityLine(const Text& line) {
    if (line.length > 0) writeOutLn(spaces(labelWidth) + line);
}

}  // namespace

// Each finding is written before it is read, and section 4 reads
// controllerRom only after the section has identified the ROM: a run needs
// none of them cleared first.
void checkExpansionRom() {
    writeOutLn("+--------------------------------------------------+");
    writeOutLn("| Part 3 of 5 - ID the BIOS expansion ROM at C8000 |");
    writeOutLn("+--------------------------------------------------+");

    writeOut("Present ?              = ");
    // The word is little-endian: 55 at offset 0 and AA at offset 1 read as AA55h.
    if (readMemWord(romSegment, 0) != 0xAA55) {
        writeOutLn("No");
        reportNoRom();
        return;
    }
    writeOutLn("Yes       (first two bytes are 55 AA)");

    romSizeByte = readMemByte(romSegment, 2);
    declaredSizeText = romSizeText(romSizeByte);
    writeOut("Declared size          = " + declaredSizeText);
    // Pads the size to 10 columns, so "8 KB" gets 6 spaces and the bracket lines up with the one
    // after "Yes".
    writeOutLn(spaces(static_cast<int16_t>(10 - declaredSizeText.length)) + "(third byte is " + byteToHex(romSizeByte)
               + ")");
    if (!sizeIsPlausible()) return;

    showProgress("Checksum of that size  = Calculating ... ");
    // The cast keeps the product in 32 bits: 64 x 512 = 32768 is already too big for a signed
    // 16-bit int.
    checksumText = getCs32BitString(romSegment, static_cast<int32_t>(romSizeByte) * 512);
    // The last two hex digits are the low byte of the sum, which is the 8-bit checksum.
    Text checksum8 = rightStr(checksumText, 2);
    endProgress(1);
    writeOutLn("Checksum of that size  = " + checksumText + "  (simple byte addition)");

    // Extra information for a ROM that may declare more than it holds; the test for 00 below still
    // uses the declared size.
    if (sizeVerdictOf(romSizeByte) == sizeLarge) {
        showProgress("Checksum of first 8 KB = Calculating ... ");
        Text first8k = getCs32BitString(romSegment, 8192);
        endProgress(1);
        writeOutLn("Checksum of first 8 KB = " + first8k + "  (simple byte addition)");
    }

    if (checksum8 != "00") reportBadChecksum(checksum8);

    crcSizeByte = crcSizeByteOf(romSizeByte);
    crcSizeText = declaredSizeText;
    if (crcSizeByte != romSizeByte) {
        // This text must agree with largestCrcSizeByte x 512, the length really hashed.
        crcSizeText = "8 KB";
        reportLargeSize();
    }

    showProgress("CRC32 of first " + crcSizeText + "    = Calculating ... ");
    // Catalogue keys match exactly, so a change in the number of bytes hashed would make known
    // ROMs miss their rows.
    crcText = getCrc32Text(romSegment, static_cast<int32_t>(crcSizeByte) * 512);
    endProgress(1);
    writeOutLn("CRC32 of first " + crcSizeText + "    = " + crcText);

    RomFoundBy foundBy = identifyControllerRom(controllerRom, crcText, romSegment);
    writeOut("CRC32 indicates        = ");
    if (foundBy != romByCatalogue) {
        writeOutLn(crcNotFoundText);
        if (foundBy == romNotFound) {
            reportUnidentified();
            return;
        }
        // A signature match names the BIOS for the user, but the run is still aborted.
        writeOutLn("BIOS ID via other      = " + Text(controllerRom.line1));
        writeOutLn(spaces(labelWidth) + controllerRom.line2);
        reportXtide();
        return;
    }
    writeOutLn(controllerRom.line1);
    writeIdentityLine(controllerRom.line2);
    writeIdentityLine(controllerRom.line3);
    writeIdentityLine(controllerRom.line4);
    // Tested after the identity lines are printed, so the user sees which card was found before
    // the abort.
    if (Text(controllerRom.classText) == "SCSI") {
        reportScsi();
        return;
    }

    // The one way out of this function that leaves abortRequested untouched.
    writeOutLn("");
    pauseForKey();
}
