// Report section 2: the motherboard BIOS.
#ifndef HDCPROBE_MOTHERBOARD_BIOSCHECK_H
#define HDCPROBE_MOTHERBOARD_BIOSCHECK_H

#include "motherboard/romIdentity.h"

// What section 2 found; section 4 reads its IBM model flags.
extern RomIdentity motherboardRom;

#endif
