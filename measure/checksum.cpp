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
    // Bytes read in pairs and added in 16-bit runs of at most 256 bytes,
    // which cannot carry out of 16 bits: cheap on an 8088. The offset wraps
    // within the segment.
    uint32_t sum = 0;
    uint16_t offset = 0;
    uint32_t left = static_cast<uint32_t>(count);
    while (left > 1) {
        uint16_t pairs = left > 256 ? static_cast<uint16_t>(128) : static_cast<uint16_t>(left >> 1);
        left -= static_cast<uint16_t>(pairs * 2);
        uint16_t partial = 0;
        do {
            uint16_t pair = readMemWord(segment, offset);
            offset += 2;
            partial += static_cast<uint16_t>((pair & 0xFF) + (pair >> 8));
        } while (--pairs != 0);
        sum += partial;
    }
    if (left != 0) sum += readMemByte(segment, offset);
    return longToHex(sum, 8);
}
