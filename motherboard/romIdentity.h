// What a catalogue or a signature says about a ROM.
#ifndef HDCPROBE_MOTHERBOARD_ROMIDENTITY_H
#define HDCPROBE_MOTHERBOARD_ROMIDENTITY_H

#include <stdint.h>

#include "machine/portable.h"
#include "machine/text.h"

struct RomIdentity {
    // A compile-time zero state, so static instances need no start-up code
    // on the host.
    PROBE_CONSTEXPR RomIdentity()
        : found(0), supportsExpansionRoms(0), isIbm5150(0), isIbm5160(0), isIbm5162(0), isIbm5170(0), biosPolls(0) {}

    uint8_t found;
    uint8_t supportsExpansionRoms;
    uint8_t isIbm5150;
    uint8_t isIbm5160;
    uint8_t isIbm5162;
    uint8_t isIbm5170;
    // Of a controller ROM: its BIOS polls the controller, using no IRQ.
    uint8_t biosPolls;
    BoundedText<10> classText;
    BoundedText<80> line1;
    BoundedText<80> line2;
    BoundedText<80> line3;
    BoundedText<80> line4;
};

// How a section's identification went: by the catalogue's CRC-32, by a
// signature in the ROM (a banner, a title), or neither.
enum RomFoundBy { romNotFound, romByCatalogue, romBySignature };

// The state every lookup starts from: nothing found, expansion ROMs
// supported, no model flag, all texts empty.
void clearRomIdentity(RomIdentity& identity);

#endif
