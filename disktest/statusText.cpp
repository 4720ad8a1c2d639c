#include "disktest/statusText.h"

#include "run/format.h"
#include "run/writer.h"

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
    for (const StatusText& row : statusTexts)
        if (row.code == status) {
            writeOutLn(row.text);
            return;
        }
    writeOutLn("Error " + byteToHex(status) + "h = ???");
}
