#include "measure/checksum.h"

#include "machine/machine.h"
#include "run/format.h"
#include "run/writer.h"

#if defined(__WATCOMC__)
// On the 8088 the sum is written out, eight bytes a round: about 20 clocks
// a byte. Sums at most 32 rounds, so that 16 bits hold it.
// clang-format off
extern "C" uint16_t byteSumRounds(uint16_t segment, uint16_t offset, uint16_t rounds);
#pragma aux byteSumRounds = \
    "xor ax, ax" "xor dx, dx" \
    "next:" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "loop next" \
    parm [es] [si] [cx] value [dx] modify [ax cx si];
// clang-format on
#endif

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
#if defined(__WATCOMC__)
        uint16_t rounds = static_cast<uint16_t>(run >> 3);
        if (rounds != 0) {
            partial = byteSumRounds(segment, offset, rounds);
            offset = static_cast<uint16_t>(offset + (rounds << 3));
            run &= 7;
        }
#endif
        for (; run != 0; --run) {
            partial = static_cast<uint16_t>(partial + readMemByte(segment, offset));
            ++offset;
        }
        sum += partial;
    }
    return longToHex(sum, 8);
}
