// A negative count is the caller's mistake: both measuring routines answer
// it with the same block of lines, naming themselves, and a neutral result.
#ifndef HDCPROBE_MEASURE_NEGATIVECOUNT_H
#define HDCPROBE_MEASURE_NEGATIVECOUNT_H

#include <stdint.h>

#include "machine/text.h"

enum { negativeCountLines = 9 };
// The block's line at index (from 0) for the routine; problem is what
// "Passed a negative" is followed by.
Text negativeCountLine(int16_t index, const char* routine, const char* problem, int32_t count);

#endif
