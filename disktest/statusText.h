// One line of text for an INT 13h status code.
#ifndef HDCPROBE_DISKTEST_STATUSTEXT_H
#define HDCPROBE_DISKTEST_STATUSTEXT_H

#include <stdint.h>

// Writes the code's description as one report line.
void describeStatus(uint8_t status);

#endif
