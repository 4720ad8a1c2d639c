// Every report line passes through here: the screen, and the report file
// while it is open. Prompts and transient texts reach the screen only.
#ifndef HDCPROBE_RUN_WRITER_H
#define HDCPROBE_RUN_WRITER_H

#include <stdint.h>

#include "run/text.h"

enum {
    colorGreen = 2,
    colorLightGrey = 7,
    colorLightRed = 12
};

void writeOut(const Text& text);
void writeOutLn(const Text& text);
void writeRed(const Text& text);
void writeLnRed(const Text& text);
void writeGreen(const Text& text);
void pauseForKey();
void showProgress(const Text& text);
void endProgress(uint8_t clearRest);

#endif
