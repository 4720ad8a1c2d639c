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

// The program entry; gives the process exit code. Every run starts from
// the start-up state, also the second in one host process: the run flags
// are cleared first, and each section starts from nothing found.
int probeMain();

#endif
