/*
 * Finds the processor family by trying to change the top four FLAGS bits, then derives the
 * motherboard class code for report section 1. checkMotherboardClass leaves both in globals, and a
 * family other than the 8086 one sets abortRequested. biosCheck.cpp compares cpuTypeText with its
 * own literals, so the wording must change in both places.
 */
#include "motherboard/cpuClass.h"

#include "machine/machine.h"
#include "report/runFlags.h"
#include "report/writer.h"

Text cpuTypeText;
uint8_t motherboardClassCode;

static const char cpu8086Family[] = "8086/8088/80186/80188/V20/V30";
static const char cpu80286[] = "80286";
static const char cpu80386[] = "80386 or later";

static const uint16_t highNibble = 0xF000;

Text getCpuType() {
    // Clearing has to be tried first: bits stuck at 1 would also read back as set after the second
    // write, and an 8086 would pass for an 80386.
    writeFlags(static_cast<uint16_t>(readFlags() & ~highNibble));
    if ((readFlags() & highNibble) == highNibble) return cpu8086Family;
    writeFlags(static_cast<uint16_t>(readFlags() | highNibble));
    if ((readFlags() & highNibble) == 0) return cpu80286;
    return cpu80386;
}

void checkMotherboardClass() {
    writeOutLn("+--------------------------------------------------+");
    writeOutLn("| Part 1 of 5 - Motherboard class                  |");
    writeOutLn("+--------------------------------------------------+");
    cpuTypeText = getCpuType();
    writeOutLn("CPU type           = " + cpuTypeText);
    if (cpuTypeText == cpu8086Family) {
        motherboardClassCode = 1;
        writeOutLn("Motherboard class  = PC or XT class (based on CPU type)");
    } else if (cpuTypeText == cpu80286) {
        motherboardClassCode = 0;
        writeOutLn("Motherboard class  = AT class (based on CPU type)");
    } else if (cpuTypeText == cpu80386) {
        motherboardClassCode = 2;
        writeOutLn("Motherboard class  = AT class (based on CPU type)");
    }
    if (motherboardClassCode == 1) return;
    abortRequested = 1;
    writeOutLn("");
    writeOutLn("");
    writeLnRed(" PROBLEM - The motherboard is neither PC nor XT class.");
    writeLnRed("           (This program requires PC or XT class.)");
    writeLnRed("");
    writeLnRed("           Aborting ...");
    writeLnRed("");
}
