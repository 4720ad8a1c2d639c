// Report section 5: ten BIOS disk service calls on the drive under test.
#ifndef HDCPROBE_DISKTEST_INT13TEST_H
#define HDCPROBE_DISKTEST_INT13TEST_H

#include <stdint.h>

#include "machine/machine.h"

// Carried over from one disk call to the next: a step sets only its own
// fields, the rest is what the BIOS left there.
extern RegisterBlock diskRegisters;
extern uint8_t currentFunction;
extern uint8_t lastStatus;
extern uint8_t sectorBuffer[512];
// Distinct failure codes in order of first occurrence, at 1..seenStatusCount.
extern uint8_t seenStatusCodes[11];
extern int32_t seenStatusCount;
extern uint8_t resetFailed;

void checkInt13();
// A controller reset of the target drive between two 100 ms pauses; its
// outcome is not reported.
void resetWithPauses();
void addDistinctStatus(uint8_t status);

// Back to the start-up state (all zero).
void resetDiskTestState();

#endif
