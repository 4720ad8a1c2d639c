// FLAGS as an 8088 has them, for HDC8088.EXE of the DOSBox tests: bits 12
// to 15 always read as 1 and are never written. DOSBox's processor is a
// 386, so only this way do the report's later sections run under DOS.
#include "machine/machine.h"

// clang-format off
extern "C" uint16_t flagsPushed();
#pragma aux flagsPushed = "pushf" "pop ax" value[ax] modify exact[ax];

extern "C" void flagsPopped(uint16_t value);
#pragma aux flagsPopped = "push ax" "popf" parm[ax] modify exact[];
// clang-format on

uint16_t readFlags() { return static_cast<uint16_t>(flagsPushed() | 0xF000u); }

void writeFlags(uint16_t value) { flagsPopped(static_cast<uint16_t>(value & 0x0FFFu)); }
