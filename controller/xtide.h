// Recognises the XTIDE Universal BIOS by the title text near the start of
// its ROM. Each routine searches anew and only reads memory.
#ifndef HDCPROBE_CONTROLLER_XTIDE_H
#define HDCPROBE_CONTROLLER_XTIDE_H

#include <stdint.h>

#include "machine/text.h"

// Where the version follows the title, from the title's start.
enum { xtideTitleToVersion = 29 };
// Offset (8 to 32) at which the title starts in the segment, or 0.
uint16_t findXtideTitle(uint16_t segment);
// The title's first 25 characters, or an empty text.
Text getXtideTitle(uint16_t segment);
// The version text behind the title: 17 characters for a version 1, else
// 22, raw bytes; "???" when there is no title or no version there.
Text getXtideVersion(uint16_t segment);

#endif
