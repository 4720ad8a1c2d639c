// CRC-32 of a block of memory from offset 0 of a segment (the common
// Ethernet/zip CRC). The key of both ROM catalogues is its 8-digit text.
#ifndef HDCPROBE_MEASURE_CRC32_H
#define HDCPROBE_MEASURE_CRC32_H

#include <stdint.h>

#include "machine/text.h"

extern const uint32_t crc32Table[256];

// The CRC-32 of the ROM being identified as 8 upper-case hex digits: the
// key of both catalogues. Sections 2 and 3 each fill it before use.
extern Text crcText;

// The CRC's bit pattern as a signed 32-bit number; 0 for a count of 0 or
// below (a negative count is reported on the console).
int32_t getCrc32longInt(uint16_t segment, int32_t count);
// The same as crcText has it: 8 upper-case hex digits.
Text getCrc32Text(uint16_t segment, int32_t count);

#endif
