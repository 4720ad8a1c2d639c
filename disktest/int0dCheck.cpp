#include "disktest/int0dCheck.h"

#include <stdint.h>

#include "machine/machine.h"
#include "motherboard/biosCheck.h"
#include "report/runFlags.h"
#include "report/format.h"
#include "report/writer.h"

namespace {

const uint32_t romStart = 0xC8000;

// An IBM BIOS that still finds its own power-on vector means nothing took
// over IRQ 5, so the controller's ROM never ran.
void reportUnchangedVector(const char* model, const char* vector) {
    abortRequested = 1;
    writeOutLn("");
    writeOutLn("");
    writeLnRed(Text(" PROBLEM - IBM ") + model + " BIOS, and interrupt 0Dh vector points to " + vector);
    writeLnRed(Text("           ") + vector + " indicates 0Dh vector has not changed after " + model + " power on.");
    writeLnRed("           The MFM/RLL controller is meant to change that vector.");
    writeLnRed("           Sometimes, DOS will as well.");
    writeLnRed("");
    writeLnRed("           Aborting ...");
    writeLnRed("");
}

}  // namespace

void checkInt0D() {
    writeOutLn("+--------------------------------------------------+");
    writeOutLn("| Part 4 of 5 - INT 0Dh  (used for IRQ5)           |");
    writeOutLn("+--------------------------------------------------+");
    if (skipIntCheck) {
        writeOutLn("");
        writeOutLn(">>> Skipping this part because '/nointcheck' used as a command line switch.");
        writeOutLn("");
        pauseForKey();
        return;
    }
    uint16_t offset = readMemWord(0x0000, 0x0034);
    uint16_t segment = readMemWord(0x0000, 0x0036);

    writeOutLn("C8000 ROM address - Start = C8000");
    uint32_t romEnd = romStart + static_cast<uint32_t>(readMemByte(0xC800, 0x0002)) * 512u - 1u;
    writeOutLn("C8000 ROM address - End   = " + longToHex(romEnd, 5) + "    (based on the declared size)");

    // No wrap at 1 MB: FFFF:0010 is 100000h here, outside any ROM.
    uint32_t vector = static_cast<uint32_t>(segment) * 16u + offset;
    writeOut("Int 0Dh vector points to  = " + longToHex(vector, 5));
    writeOutLn("    (" + wordToHex(segment) + ":" + wordToHex(offset) + ")");

    writeOut("Points to C8000 ROM ?     = ");
    if (vector >= romStart && vector <= romEnd)
        writeOutLn("Yes      (FYI)");
    else
        writeOutLn("No       (FYI)");
    writeOutLn("");

    // Only the exact segment:offset the BIOS writes counts, not another
    // form of the same address.
    if (motherboardRom.isIbm5150 == 1 && segment == 0xF000 && offset == 0xE6DD) {
        reportUnchangedVector("5150", "F000:E6DD");
        return;
    }
    if (motherboardRom.isIbm5160 == 1 && segment == 0xF000 && offset == 0xFF23) reportUnchangedVector("5160", "F000:FF23");
}
