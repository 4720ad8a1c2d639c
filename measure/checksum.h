// Additive checksum of a block of memory from offset 0 of a segment.
#ifndef HDCPROBE_MEASURE_CHECKSUM_H
#define HDCPROBE_MEASURE_CHECKSUM_H

#include <stdint.h>

#include "machine/text.h"

// The 32-bit byte sum as 8 hex digits; "[Error] " for a negative count.
Text getCs32BitString(uint16_t segment, int32_t count);

#endif
