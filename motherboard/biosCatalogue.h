// The catalogue of known motherboard BIOS images.
#ifndef HDCPROBE_MOTHERBOARD_BIOSCATALOGUE_H
#define HDCPROBE_MOTHERBOARD_BIOSCATALOGUE_H

#include "motherboard/romIdentity.h"
#include "machine/text.h"

// Resets the identity, then fills it from the row whose key equals the
// CRC-32 text exactly (upper-case hex digits); found stays 0 otherwise.
void lookupMotherboardBios(RomIdentity& identity, const Text& key);

#endif
