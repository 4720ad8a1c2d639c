// Memory through far pointers; the byte read is inline code (see
// machine/machine.h). Built without the stack check: a leaf with no frame
// to speak of.
#include <i86.h>

#include "machine/machine.h"

uint16_t readMemWord(uint16_t segment, uint16_t offset) {
    // The second byte wraps within the segment, as on an 8088.
    uint16_t lo = *static_cast<volatile uint8_t __far*>(MK_FP(segment, offset));
    uint16_t hi = *static_cast<volatile uint8_t __far*>(MK_FP(segment, static_cast<uint16_t>(offset + 1)));
    return static_cast<uint16_t>(lo | (hi << 8));
}
