// Report section 2: the motherboard BIOS.
#ifndef HDCPROBE_MOTHERBOARD_BIOSCHECK_H
#define HDCPROBE_MOTHERBOARD_BIOSCHECK_H

#include <stdint.h>

#include "motherboard/romIdentity.h"
#include "machine/text.h"

// What section 2 found; section 4 reads its IBM model flags.
extern RomIdentity motherboardRom;
extern uint8_t modelByte;
extern Text biosDateText;
// "PC-class", "XT-class" or "AT-class", from the class found.
extern Text biosClassLabel;
// The BIOS class does not fit the CPU type of section 1.
extern uint8_t classMismatch;

// What the section shows for a BIOS it can identify neither way.
extern const char biosNotFoundText[];

// The machine that a BIOS model byte at FFFFEh stands for.
Text modelByteText(uint8_t model);

// The section's identification of a BIOS whose last 8 KB have the CRC-32
// text crc: the catalogue, then the banner signatures.
RomFoundBy identifyMotherboardBios(RomIdentity& identity, const Text& crc);

void checkMotherboardBios();

#endif
