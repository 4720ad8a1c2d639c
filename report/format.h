// Fixed forms of the numbers and texts in the report.
#ifndef HDCPROBE_REPORT_FORMAT_H
#define HDCPROBE_REPORT_FORMAT_H

#include <stdint.h>

#include "machine/text.h"

Text byteToHex(uint8_t value);
Text wordToHex(uint16_t value);
// The n lowest-order hex digits of value, most significant first.
Text longToHex(uint32_t value, uint8_t digits);
Text leftStr(const Text& text, int16_t count);
Text rightStr(const Text& text, int16_t count);
Text spaces(int16_t count);
// count bytes at segment:offset (the offset wraps within the segment); with
// dots 1, bytes outside 20h..7Eh show as ".".
Text memToString(uint16_t segment, uint16_t offset, int16_t count, uint8_t dots);
Text decimalDigits(uint8_t value, uint8_t strip);
Text stripLeadingZeros(const Text& text);
// A ROM size byte (units of 512 bytes) as "8 KB", "2.5 KB" ...
Text romSizeText(uint8_t sizeByte);
// A signed number in decimal, minus sign only when negative.
Text longToDecimal(int32_t value);

#endif
