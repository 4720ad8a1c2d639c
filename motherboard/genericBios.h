// A few generic XT BIOSes, known by banner texts at fixed places in the
// last 8 KB rather than by one CRC-32.
#ifndef HDCPROBE_MOTHERBOARD_GENERICBIOS_H
#define HDCPROBE_MOTHERBOARD_GENERICBIOS_H

#include "motherboard/romIdentity.h"

// Resets the identity, then fills it from the first banner that matches.
void identifyGenericBios(RomIdentity& identity);

#endif
