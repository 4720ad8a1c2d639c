#include "measure/checksum.h"

#include "machine/machine.h"
#include "run/format.h"
#include "run/writer.h"

Text getCs32BitString(uint16_t segment, int32_t count) {
    if (count < 0) {
        writeLnRed("");
        writeOutLn("");
        writeLnRed(" CRITICAL ERROR:");
        writeLnRed("    Programmer mistake.");
        writeLnRed("    Location: Function 'getCs32BitString'");
        writeLnRed("    Problem: Passed a negative count.");
        writeLnRed("             Passed was :" + longToDecimal(count));
        writeLnRed("    Aborting ...");
        writeLnRed("");
        pauseForKey();
        return "[Error] ";
    }
    // Counted in 16-bit runs, cheap on an 8088; the offset wraps within
    // the segment.
    uint32_t sum = 0;
    uint16_t offset = 0;
    uint32_t left = static_cast<uint32_t>(count);
    while (left > 0) {
        uint16_t run = left > 0x8000UL ? static_cast<uint16_t>(0x8000) : static_cast<uint16_t>(left);
        left -= run;
        do {
            sum += readMemByte(segment, offset);
            ++offset;
        } while (--run != 0);
    }
    return longToHex(sum, 8);
}
