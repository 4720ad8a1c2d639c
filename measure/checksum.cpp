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
    // Added in 16-bit runs of at most 256 bytes, which cannot carry out of
    // 16 bits: cheap on an 8088. The offset wraps within the segment.
    uint32_t sum = 0;
    uint16_t offset = 0;
    uint32_t left = static_cast<uint32_t>(count);
    while (left > 0) {
        uint16_t run = left > 256 ? static_cast<uint16_t>(256) : static_cast<uint16_t>(left);
        left -= run;
        uint16_t partial = 0;
        do {
            partial = static_cast<uint16_t>(partial + readMemByte(segment, offset));
            ++offset;
        } while (--run != 0);
        sum += partial;
    }
    return longToHex(sum, 8);
}
