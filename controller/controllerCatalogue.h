// The catalogue of known hard disk controller ROMs, keyed by CRC-32 text.
#ifndef HDCPROBE_CONTROLLER_CONTROLLERCATALOGUE_H
#define HDCPROBE_CONTROLLER_CONTROLLERCATALOGUE_H

#include "motherboard/romIdentity.h"
#include "machine/text.h"

// Fills identity from the row whose key equals key exactly (case and
// length count); with no such row, identity holds nothing but
// supportsExpansionRoms 1.
void lookupControllerRom(RomIdentity& identity, const Text& key);

#endif
