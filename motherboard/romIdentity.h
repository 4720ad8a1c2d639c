// What a catalogue or a signature says about a ROM.
#ifndef HDCPROBE_MOTHERBOARD_ROMIDENTITY_H
#define HDCPROBE_MOTHERBOARD_ROMIDENTITY_H

#include <stdint.h>

#include "run/text.h"

// Initialisers make the zero state a compile-time constant, so static
// instances need no start-up code.
struct RomIdentity {
    uint8_t found = 0;
    uint8_t supportsExpansionRoms = 0;
    uint8_t isIbm5150 = 0;
    uint8_t isIbm5160 = 0;
    uint8_t isIbm5162 = 0;
    uint8_t isIbm5170 = 0;
    BoundedText<10> classText;
    BoundedText<80> line1;
    BoundedText<80> line2;
    BoundedText<80> line3;
    BoundedText<80> line4;
};

// The state every lookup starts from: nothing found, expansion ROMs
// supported, no model flag, all texts empty.
void clearRomIdentity(RomIdentity& identity);

#endif
