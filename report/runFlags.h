// The run flags: set by the driver once, from the command line, before the
// first section; the sections and the report writer read them. Only
// abortRequested changes later, when a section sets it to 1.
#ifndef HDCPROBE_REPORT_RUNFLAGS_H
#define HDCPROBE_REPORT_RUNFLAGS_H

#include <stdint.h>

#include "machine/text.h"

extern uint8_t abortRequested;
extern uint8_t pauseDisabled;
extern uint8_t reportToFile;
extern uint8_t skipMotherboardCheck;
extern uint8_t skipIntCheck;
extern uint8_t driveOneAsked;  // /HD1
extern uint8_t targetDrive;
extern Text targetDriveName;

// All of them 0 and the texts empty, as at start-up.
void clearRunFlags();

#endif
