// The run driver: banner, command line, the run flags set from it
// (report/runFlags.h), report file, and the sequence of the five report
// sections.
#ifndef HDCPROBE_RUN_DRIVER_H
#define HDCPROBE_RUN_DRIVER_H

#include <stdint.h>

#include "machine/text.h"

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
