// The last 8 KB of the motherboard BIOS, FE000h to FFFFFh: what the
// catalogue keys on, what the section sums, and the fixed places in it.
#ifndef HDCPROBE_MOTHERBOARD_BIOSBLOCK_H
#define HDCPROBE_MOTHERBOARD_BIOSBLOCK_H

#include <stdint.h>

enum {
    biosBlockSegment = 0xFE00,
    modelByteOffset = 0x1FFE,  // FFFFEh
    biosDateOffset = 0x1FF5,   // FFFF5h, 8 characters
    biosDateLength = 8
};
extern const int32_t biosBlockSize;

#endif
