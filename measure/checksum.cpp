#include "measure/checksum.h"

#include "machine/machine.h"
#include "measure/negativeCount.h"
#include "report/format.h"
#include "report/writer.h"

Text getCs32BitString(uint16_t segment, int32_t count) {
    if (count < 0) {
        // Through the report writer: onto the screen and into the file,
        // red but for the second line, and a pause.
        for (int16_t line = 0; line < negativeCountLines; ++line) {
            Text text = negativeCountLine(line, "getCs32BitString", "count.", count);
            if (line == 1)
                writeOutLn(text);
            else
                writeLnRed(text);
        }
        pauseForKey();
        return "[Error] ";
    }
    return longToHex(blockSum(segment, static_cast<uint32_t>(count)), 8);
}
