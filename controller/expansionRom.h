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

// The section's decisions, which --identify words in its own way. What a
// size byte (units of 512 bytes) says: the first four end the section.
enum SizeVerdict { sizeZero, sizeOddKb, sizeOddTwoKb, sizeTooLarge, sizeSmall, sizeLarge, sizeUsual };
SizeVerdict sizeVerdictOf(uint8_t sizeByte);
// The units the CRC-32 covers: controllers with more than 8 KB declared
// are identified by their first 8 KB.
enum { largestCrcSizeByte = 16 };
uint8_t crcSizeByteOf(uint8_t sizeByte);
// What the section shows for a CRC-32 that the catalogue lacks.
extern const char crcNotFoundText[];

// The section's identification of the ROM in segment whose CRC-32 text is
// crc: the catalogue, then the XTIDE Universal BIOS's title (class "IDE",
// the title and the version behind it).
RomFoundBy identifyControllerRom(RomIdentity& identity, const Text& crc, uint16_t segment);

void checkExpansionRom();

#endif
