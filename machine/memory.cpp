// A word of memory from its two bytes, for every provider.
#include "machine/machine.h"

uint16_t readMemWord(uint16_t segment, uint16_t offset) {
    // The second byte wraps within the segment, as on an 8088.
    uint16_t lo = readMemByte(segment, offset);
    uint16_t hi = readMemByte(segment, static_cast<uint16_t>(offset + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}
