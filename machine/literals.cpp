// The machine services' forms for literal texts, shared by every provider.
#include "machine/machine.h"

void consoleWrite(const char* text) { consoleWrite(Text(text)); }

void consoleWriteLn(const char* text) { consoleWriteLn(Text(text)); }
