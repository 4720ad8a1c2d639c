// What the files of the DOS provider share: the DOS call and what one
// device asks of another.
#ifndef HDCPROBE_DOS_PROVIDER_H
#define HDCPROBE_DOS_PROVIDER_H

#include <dos.h>
#include <i86.h>

#include "machine/machine.h"

// calls.cpp: a register block with DS and ES naming our own data, so that
// a service given a pointer in DX finds it; INT 21h, the console's held
// rows shown first, as before every call to DOS or the BIOS.
void clearRegisters(union REGPACK& r);
void dosCall(union REGPACK& r);

// console.cpp: the held rows shown; that and the BIOS's cursor moved to
// where the text is, before anything that shows it or may take a while (a
// key wait, a delay, a BIOS call, the exit); what comes next on a line of
// its own; light grey again at the exit.
void showHeldRows();
void placeCursor();
void startOwnLine();
void consoleFinish();

// critical.cpp: the critical-error handler for the report file's calls,
// from the first create on; its finding, 0 none, else the DOS code + 1 of
// the first device error since it was last cleared; the old handler put
// back at the exit.
void installCriticalHandler();
extern volatile uint8_t criticalError;
void criticalHandlerFinish();

#endif
