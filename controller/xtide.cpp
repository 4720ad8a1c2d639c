/*
 * Compares ROM bytes with a fixed title at successive offsets; the match anchors both getters,
 * which read the title or the version relative to it.
 */
#include "controller/xtide.h"

#include "machine/machine.h"
#include "report/format.h"

namespace {

const char titleText[] = "XTIDE Universal BIOS (";
// Leaves out the terminating null, which the compared ROM text does not include.
const int16_t titleLength = sizeof titleText - 1;
const uint16_t firstTitleOffset = 8;
const uint16_t lastTitleOffset = 32;

}  // namespace

uint16_t findXtideTitle(uint16_t segment) {
    for (uint16_t offset = firstTitleOffset; offset <= lastTitleOffset; ++offset)
        if (memToString(segment, offset, titleLength, 1) == titleText) return offset;
    // 0 can stand for "not found" because the search starts at 8.
    return 0;
}

Text getXtideTitle(uint16_t segment) {
    uint16_t offset = findXtideTitle(segment);
    if (offset > 0) return memToString(segment, offset, 25, 1);
    return Text();
}

Text getXtideVersion(uint16_t segment) {
    Text unknown = "???";
    uint16_t offset = findXtideTitle(segment);
    if (offset == 0) return unknown;
    // A title at 8 puts the 'v' at 37 and the '.' of "v2." at 39.
    uint16_t v = static_cast<uint16_t>(offset + xtideTitleToVersion);
    if (readMemByte(segment, v) != 'v') return unknown;
    if (readMemByte(segment, static_cast<uint16_t>(v + 2)) != '.') return unknown;
    // Raw bytes: what the ROM holds is reported as it is.
    Text version = memToString(segment, v, 22, 0);
    if (version.at(0) == 'v' && version.at(1) == '1') version = leftStr(version, 17);
    return version;
}
