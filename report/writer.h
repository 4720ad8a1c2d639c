// Every report line passes through here: the screen, and the report file
// while it is open. Prompts and transient texts reach the screen only.
#ifndef HDCPROBE_REPORT_WRITER_H
#define HDCPROBE_REPORT_WRITER_H

#include <stdint.h>

#include "machine/text.h"

enum { colorGreen = 2, colorLightGrey = 7, colorLightRed = 12 };

void writeOut(const Text& text);
void writeOutLn(const Text& text);
void writeRed(const Text& text);
void writeLnRed(const Text& text);
void writeGreen(const Text& text);
void pauseForKey();
void showProgress(const Text& text);
// The report so far onto the disk, while the file is open: before a step
// that may hang the machine, and while a person reads a pause's prompt.
void commitReport();

// The same for literal texts. Their 256-byte copy is made once, in these
// small frames, instead of in a slot of its own for every call in the
// caller's frame: on a 16-bit stack that adds up.
void writeOut(const char* text);
void writeOutLn(const char* text);
void writeRed(const char* text);
void writeLnRed(const char* text);
void writeGreen(const char* text);
void showProgress(const char* text);
void endProgress(uint8_t clearRest);

#endif
