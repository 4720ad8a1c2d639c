// The DOS provider's command tail, in the program's PSP.
#include <stdlib.h>

#include "dos/provider.h"

namespace {

// The tail in the PSP: a length byte at 80h, the characters from 81h, a
// carriage return after them.
uint8_t tailByte(uint8_t index) { return readMemByte(_psp, static_cast<uint16_t>(0x81 + index)); }

uint8_t tailLength() {
    uint8_t n = readMemByte(_psp, 0x80);
    if (n > maxCommandTail) n = maxCommandTail;
    for (uint8_t i = 0; i < n; ++i)
        if (tailByte(i) == 0x0D) return i;
    return n;
}

}  // namespace

Text commandTail() {
    Text tail;
    uint8_t n = tailLength();
    for (uint8_t i = 0; i < n; ++i) tail.append(static_cast<char>(tailByte(i)));
    return tail;
}
