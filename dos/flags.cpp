// FLAGS of the processor the program runs on (its own file, so that the
// DOSBox tests can link a stand-in that answers as an 8088).
#include "machine/machine.h"

// clang-format off
extern "C" uint16_t flagsPushed();
#pragma aux flagsPushed = "pushf" "pop ax" value[ax] modify exact[ax];

extern "C" void flagsPopped(uint16_t value);
#pragma aux flagsPopped = "push ax" "popf" parm[ax] modify exact[];
// clang-format on

uint16_t readFlags() { return flagsPushed(); }

void writeFlags(uint16_t value) { flagsPopped(value); }
