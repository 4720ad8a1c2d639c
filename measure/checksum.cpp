#include "measure/checksum.h"

#include "machine/machine.h"
#include "report/format.h"
#include "report/writer.h"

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
    return longToHex(blockSum(segment, static_cast<uint32_t>(count)), 8);
}
