/*
 * Runs report section 2: prints the BIOS block's model byte, date, checksum and CRC-32, then
 * identifies the ROM and compares its class with the CPU. The CRC-32 text drives the catalogue
 * lookup, and banner signatures are tried only when that finds nothing. Results stay in globals,
 * and a BIOS without expansion ROM support or of an unfitting class sets abortRequested.
 * checkMotherboardClass has to run first: with cpuTypeText still empty, every class would pass.
 */
#include "motherboard/biosCheck.h"

#include "machine/machine.h"
#include "measure/checksum.h"
#include "measure/crc32.h"
#include "motherboard/biosBlock.h"
#include "motherboard/biosCatalogue.h"
#include "motherboard/cpuClass.h"
#include "motherboard/genericBios.h"
#include "report/format.h"
#include "report/runFlags.h"
#include "report/writer.h"

RomIdentity motherboardRom;
uint8_t modelByte;
Text biosDateText;
Text biosClassLabel;
uint8_t classMismatch;

const char biosNotFoundText[] = "[UNABLE TO IDENTIFY]";

Text modelByteText(uint8_t model) {
    // clang-format off
    switch (model) {
        case 0xFF: return "PC, or 08/16/82 BIOS of IBM XT";
        case 0xFE: return "XT";
        case 0xFD: return "PCjr";
        case 0xFC: return "AT or XT-286";
        case 0xFB: return "XT";
        case 0xF9: return "PC Convertible";
        default: return "Unknown - some clones have none";
    }
    // clang-format on
}

static void writeHeader() {
    writeOutLn("");
    writeOutLn("+--------------------------------------------------+");
    writeOutLn("| Part 2 of 5 - ID the motherboard's BIOS ROM      |");
    writeOutLn("+--------------------------------------------------+");
}

// The first line behind its label, the others under it; empty lines of
// the identity are left out.
static void writeIdentityLines(const char* label) {
    writeOutLn(label + Text(motherboardRom.line1));
    const BoundedText<80>* rest[3] = {&motherboardRom.line2, &motherboardRom.line3, &motherboardRom.line4};
    // Both labels passed in are 24 characters long, so 24 blanks put these lines right under the
    // first.
    for (int i = 0; i < 3; ++i)
        if (rest[i]->length != 0) writeOutLn(spaces(24) + Text(*rest[i]));
}

// Refuses only named classes, so the empty class text of an unidentified BIOS fits every CPU: "XT"
// on an 80286 gives false, "" gives true. The CPU texts must match those of getCpuType exactly.
static bool classFitsCpu(const Text& classText) {
    if (cpuTypeText == "8086/8088/80186/80188/V20/V30") return !(classText == "AT");
    if (cpuTypeText == "80286" || cpuTypeText == "80386 or later") return !(classText == "PC" || classText == "XT");
    return true;
}

RomFoundBy identifyMotherboardBios(RomIdentity& identity, const Text& crc) {
    lookupMotherboardBios(identity, crc);
    if (identity.found == 1) return romByCatalogue;
    // This resets the identity again, so nothing from the failed lookup is left in it.
    identifyGenericBios(identity);
    return identity.found == 1 ? romBySignature : romNotFound;
}

void checkMotherboardBios() {
    // The findings as at start-up, wherever the section stops: section 4
    // reads motherboardRom, also after /NOMBCHECK.
    clearRomIdentity(motherboardRom);
    // clearRomIdentity sets this flag to 1, but the constructor starts it at 0, so the start-up
    // state needs the 0 put back.
    motherboardRom.supportsExpansionRoms = 0;
    biosClassLabel = Text();
    classMismatch = 0;
    crcText = Text();
    writeHeader();
    if (skipMotherboardCheck == 1) {
        writeOutLn("");
        writeOutLn(">>> Skipping this part because '/nombcheck' used as a command line switch.");
        writeOutLn("");
        pauseForKey();
        return;
    }

    modelByte = readMemByte(biosBlockSegment, modelByteOffset);
    writeOutLn("Model byte at FFFFE   = " + byteToHex(modelByte) + "        (" + modelByteText(modelByte) + ")");

    biosDateText = memToString(biosBlockSegment, biosDateOffset, biosDateLength, 1);
    // A date such as 08/16/82 has its first slash at index 2, and that one character decides the
    // note.
    Text dateNote = biosDateText.at(2) == '/' ? "(in clones, do not trust this date)" : "(some clones have no date there)";
    writeOutLn("Date at FFFF5         = " + biosDateText + "  " + dateNote);

    // The result lines are at least as long as the progress texts, so
    // they cover them without clearing.
    showProgress("Checksum of last 8 KB = Calculating ... ");
    // The sum is at most 8192 * 255 = 1FE000h, so it cannot overflow 32 bits.
    Text sum = getCs32BitString(biosBlockSegment, biosBlockSize);
    endProgress(0);
    writeOutLn("Checksum of last 8 KB = " + sum + "  (simple byte addition)");

    showProgress("CRC32 of last 8 KB    = Calculating ... ");
    crcText = getCrc32Text(biosBlockSegment, biosBlockSize);
    endProgress(0);
    // The 8 digits and 8 blanks match the 16 characters of "Calculating ... ", leaving no remains
    // of it.
    writeOutLn("CRC32 of last 8 KB    = " + crcText + "        ");

    // clang-format off
    switch (identifyMotherboardBios(motherboardRom, crcText)) {
        case romByCatalogue: writeIdentityLines("CRC32 indicates       = "); break;
        case romBySignature: writeIdentityLines("Identified as         = "); break;
        default: writeOutLn("BIOS identified as    = " + Text(biosNotFoundText)); break;
    }
    // clang-format on

    if (motherboardRom.found == 1 && motherboardRom.supportsExpansionRoms == 0) {
        // identifyGenericBios leaves the support flag at 1, so only a catalogue row leads here.
        // The return comes before the class check, leaving biosClassLabel empty and classMismatch
        // 0.
        abortRequested = 1;
        writeOutLn("");
        writeLnRed(" PROBLEM - That particular motherboard BIOS is known NOT to support");
        writeLnRed("           BIOS expansion ROM's.");
        writeLnRed("           Support is needed because XT-class hard disk");
        writeLnRed("           controllers contain a BIOS expansion ROM.");
        writeLnRed("");
        writeLnRed("           Aborting ...");
        writeLnRed("");
        return;
    }

    Text classText = motherboardRom.classText;
    if (classText == "PC") biosClassLabel = "PC-class";
    if (classText == "XT") biosClassLabel = "XT-class";
    if (classText == "AT") biosClassLabel = "AT-class";
    classMismatch = classFitsCpu(classText) ? 0 : 1;
    if (classMismatch == 1) {
        abortRequested = 1;
        writeOutLn("");
        writeLnRed(" PROBLEM - The CPU is an " + cpuTypeText);
        // A mismatch needs the class PC, XT or AT, so the label has been filled by now.
        writeLnRed("           but the motherboard BIOS is an " + biosClassLabel + " one.");
        writeLnRed("           !!!!!!!!!!!!!!!!");
        writeLnRed("");
        writeLnRed("           Aborting ...");
        writeLnRed("");
        return;
    }

    writeOutLn("");
    pauseForKey();
}
