// The run driver: banner, command line, run flags, report file, and the
// sequence of the five report sections.
#ifndef HDCPROBE_RUN_DRIVER_H
#define HDCPROBE_RUN_DRIVER_H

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

Text upperCase(const Text& text);
void showHelp();
Text getDateTimeString();
void endOfRun();

// The program entry; gives the process exit code.
int probeMain();

// Puts every run-wide variable of the probe back to its start-up state
// (all zero), so that one host process can make several runs.
void resetRunState();

#endif
