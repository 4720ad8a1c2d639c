#include "disktest/int0dCheck.h"

#include <stdint.h>

#include "controller/expansionRom.h"
#include "machine/machine.h"
#include "motherboard/biosCheck.h"
#include "report/format.h"
#include "report/runFlags.h"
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

uint32_t linearAddress(uint16_t segment, uint16_t offset) {
    // No wrap at 1 MB: FFFF:0010 is 100000h here, outside any ROM.
    return static_cast<uint32_t>(segment) * 16u + offset;
}

// One line in the form "Int 0Dh vector points to  = C8760    (C800:0760)".
void writeVector(const char* number, uint16_t segment, uint16_t offset) {
    writeOut("Int ");
    writeOut(number);
    writeOut(" vector points to  = " + longToHex(linearAddress(segment, offset), 5));
    writeOutLn("    (" + wordToHex(segment) + ":" + wordToHex(offset) + ")");
}

bool insideRom(uint16_t segment, uint16_t offset, uint32_t romEnd) {
    uint32_t address = linearAddress(segment, offset);
    return address >= romStart && address <= romEnd;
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

    writeVector("0Dh", segment, offset);
    writeOut("Points to C8000 ROM ?     = ");
    if (insideRom(segment, offset, romEnd))
        writeOutLn("Yes      (FYI)");
    else
        writeOutLn("No       (FYI)");

    // Only the exact segment:offset the BIOS writes counts, not another
    // form of the same address.
    const char* model = 0;
    const char* powerOnVector = 0;
    if (motherboardRom.isIbm5150 == 1 && segment == 0xF000 && offset == 0xE6DD) {
        model = "5150";
        powerOnVector = "F000:E6DD";
    } else if (motherboardRom.isIbm5160 == 1 && segment == 0xF000 && offset == 0xFF23) {
        model = "5160";
        powerOnVector = "F000:FF23";
    }
    if (model == 0) {
        writeOutLn("");
        return;
    }
    // A controller jumpered to IRQ 2 has its BIOS hook INT 0Ah instead;
    // some BIOSes use no interrupt at all.
    uint16_t offset0a = readMemWord(0x0000, 0x0028);
    uint16_t segment0a = readMemWord(0x0000, 0x002A);
    if (insideRom(segment0a, offset0a, romEnd)) {
        writeVector("0Ah", segment0a, offset0a);
        writeOutLn("");
        writeOutLn("INFO - The controller uses IRQ 2 (interrupt 0Ah), not IRQ 5.");
        writeOutLn("");
        return;
    }
    writeOutLn("");
    if (controllerRom.found == 1 && controllerRom.biosPolls == 1) {
        writeOutLn("INFO - This controller's BIOS uses no IRQ: it polls the controller.");
        writeOutLn("");
        return;
    }
    reportUnchangedVector(model, powerOnVector);
}
