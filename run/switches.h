// The probe's command line: its switches with what /? says of them, the
// limit of words, and the cutting of a command tail into words. The
// host's option parser reads the same table.
#ifndef HDCPROBE_RUN_SWITCHES_H
#define HDCPROBE_RUN_SWITCHES_H

#include <stdint.h>

#include "machine/machine.h"

struct ProbeSwitch {
    const char* name;     // in capitals; typed in any case
    uint8_t* flag;        // 1 when given, else 0
    const char* help[4];  // its lines in the switch list, the first after the name; the rest null
};

enum { probeSwitchCount = 5, maxArguments = 4 };
extern const ProbeSwitch probeSwitches[probeSwitchCount];

// The words of a command tail: separated by blanks and control
// characters. From 1; past the last, an empty text.
int16_t tailWordCount(const Text& tail);
Text tailWord(const Text& tail, int16_t index);

// The same of the provider's command tail.
int16_t argumentCount();
Text argumentText(int16_t index);

#endif
