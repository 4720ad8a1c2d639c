// What the DOS program adds to the machine services.
#ifndef HDCPROBE_DOS_DOS_H
#define HDCPROBE_DOS_DOS_H

// Puts back what the provider changed (the critical-error handler, the
// colour); called once before the program ends, however it ends.
void dosFinish();

#endif
