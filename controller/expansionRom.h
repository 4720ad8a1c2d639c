// Report section 3: the BIOS expansion ROM at C8000h.
#ifndef HDCPROBE_CONTROLLER_EXPANSIONROM_H
#define HDCPROBE_CONTROLLER_EXPANSIONROM_H

#include <stdint.h>

#include "motherboard/romIdentity.h"
#include "machine/text.h"

// What the section measured and found; they keep their last values.
extern uint8_t romSizeByte;    // third byte of the ROM, units of 512 bytes
extern Text declaredSizeText;  // romSizeByte as "8 KB", "2.5 KB" ...
extern Text checksumText;      // byte sum of the declared size, 8 hex digits
extern uint8_t crcSizeByte;    // units covered by the CRC-32: 16 at most
extern Text crcSizeText;
extern RomIdentity controllerRom;

void checkExpansionRom();

// Back to the start-up state, for another run in the same process.
void resetExpansionRomState();

#endif
