// SUMCHECK.EXE, for the emulated-processor tests, never shipped: the DOS
// build's 8088 loops for the CRC-32 and the sum over the option ROM space
// at C8000h, at lengths around their rounds and runs (0 to 9 bytes, the
// 256-byte sum runs, the 32 KB CRC runs, past 64 KB, where the offset
// wraps within the segment). One line each: length, CRC-32, sum.
#include "dos/dos.h"
#include "machine/machine.h"
#include "measure/checksum.h"
#include "measure/crc32.h"
#include "report/format.h"

static const int32_t lengths[] = {0,   1,   2,   3,    4,    5,     7,     8,     9,     255,   256,   257,
                                  263, 511, 512, 4097, 8192, 32767, 32768, 32769, 65535, 65536, 65539, 100000};

int main() {
    for (unsigned i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        int32_t n = lengths[i];
        consoleWriteLn(longToDecimal(n) + " " + longToHex(static_cast<uint32_t>(getCrc32longInt(0xC800, n)), 8) + " "
                       + getCs32BitString(0xC800, n));
    }
    dosFinish();
    return 0;
}
