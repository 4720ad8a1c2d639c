// The report file HDCPROBE.TXT, over the provider's file calls
// (machine/machine.h). A failure of any of these ends the run with the
// provider's one-line report.
#ifndef HDCPROBE_REPORT_REPORTFILE_H
#define HDCPROBE_REPORT_REPORTFILE_H

#include "machine/text.h"

// Up to this many bytes of the report are held: a floppy is touched a few
// times a run, not for every line. They go to DOS in whole sectors (of
// reportSectorSize bytes), from the start of the sector where the file
// ends: the whole sectors held when the next text would not fit;
// everything, the last sector padded with 1Ah (DOS's end of text), at each
// commit and at the close, which then cuts the padding away.
enum { reportBufferSize = 2048, reportSectorSize = 512 };

void reportFileCreate();
void reportFileWrite(const Text& text);
void reportFileWriteLn(const Text& text);
void reportFileWriteLn(const char* text);
// Puts everything written so far on the disk, its length in the directory
// included: a machine that hangs or is switched off later keeps it, and
// at most a sector's padding after it.
void reportFileCommit();
void reportFileClose();

#endif
