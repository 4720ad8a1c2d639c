/*
 * Writes a report line for a disk status code from the first matching entry of a table searched in
 * order.
 */
#include "disktest/statusText.h"

#include "report/format.h"
#include "report/writer.h"

namespace {

struct StatusText {
    uint8_t code;
    const char* text;
};

const StatusText statusTexts[] = {
#include "disktest/statusTexts.inc"
};

}  // namespace

void describeStatus(uint8_t status) {
    for (unsigned i = 0; i < sizeof statusTexts / sizeof statusTexts[0]; ++i)
        if (statusTexts[i].code == status) {
            writeOutLn(statusTexts[i].text);
            return;
        }
    // An unlisted code still gets its line, showing the hex value.
    writeOutLn("Error " + byteToHex(status) + "h = ???");
}
