// Report section 1: the processor family and the machine class it implies.
#ifndef HDCPROBE_MOTHERBOARD_CPUCLASS_H
#define HDCPROBE_MOTHERBOARD_CPUCLASS_H

#include <stdint.h>

#include "machine/text.h"

// The processor family text; section 2 checks the BIOS class against it.
extern Text cpuTypeText;
// 1: PC or XT class (8086 family); 0: 80286; 2: 80386 or later.
extern uint8_t motherboardClassCode;

// Tells the families apart by FLAGS bits 12-15: stuck at 1 on the 8086
// family, stuck at 0 on an 80286 in real mode, writable from the 80386 on.
Text getCpuType();

void checkMotherboardClass();

#endif
