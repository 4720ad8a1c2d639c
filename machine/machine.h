// The one seam between the probe and the PC it examines. The probe reaches
// memory, FLAGS, the BIOS, screen, keyboard, timer, clock, command tail and
// the disk's file only through these functions; a provider (the simulated
// PC on a host, real hardware under DOS) implements them.
#ifndef HDCPROBE_MACHINE_MACHINE_H
#define HDCPROBE_MACHINE_MACHINE_H

#include <stdint.h>

#include "machine/text.h"

// A 16-bit word register with its byte halves, as the 8088 has them.
union WordRegister {
    uint16_t x;
    struct {
        uint8_t l;  // low byte (AL, BL, CL, DL)
        uint8_t h;  // high byte (AH, BH, CH, DH)
    } b;
};

struct RegisterBlock {
    WordRegister ax;
    WordRegister bx;
    WordRegister cx;
    WordRegister dx;
    uint16_t bp;
    uint16_t si;
    uint16_t di;
    uint16_t ds;
    uint16_t es;
    uint16_t flags;
};

// Memory of the real-mode map: physical address segment * 16 + offset,
// wrapped to 20 bits as on an 8088. A word is two byte reads, the second
// at offset + 1 within the segment (machine/memory.cpp, for every provider).
uint8_t readMemByte(uint16_t segment, uint16_t offset);
uint16_t readMemWord(uint16_t segment, uint16_t offset);
#if defined(__WATCOMC__)
// Under DOS the byte read is a far load in place, not a call: the checksum
// and CRC-32 loops make one for every byte of a ROM.
// clang-format off
#pragma aux readMemByte = \
    "mov es,ax" \
    "mov al,es:[bx]" \
    parm [ax] [bx] \
    value [al] \
    modify exact [es al];
// clang-format on
#endif

// The two loops that run for every byte of a ROM, over count bytes from
// segment:0000 (the offset wrapping within the segment), in the provider's
// own code: under DOS written out for the 8088.
// The CRC-32 (reflected, polynomial EDB88320h, measure/crc32.h's table).
uint32_t blockCrc32(uint16_t segment, uint32_t count);
// The 32-bit sum of the bytes.
uint32_t blockSum(uint16_t segment, uint32_t count);

// The real-mode address of one of the probe's own objects (DS:offset under
// DOS), so that a BIOS call can be pointed at it.
void dataAddress(void* object, uint16_t size, uint16_t& segment, uint16_t& offset);

// FLAGS of the processor under test.
uint16_t readFlags();
void writeFlags(uint16_t value);

// Loads AX..ES from the block (not FLAGS), raises the interrupt, stores all
// ten fields back.
void callInterrupt(uint8_t interruptNumber, RegisterBlock& registers);

// Console. A carriage return in a text returns to column 1 of the same line.
void consoleWrite(const Text& text);
void consoleWriteLn(const Text& text);
// Literal texts, copied in one small frame rather than in every caller's
// (machine/literals.cpp, for every provider).
void consoleWrite(const char* text);
void consoleWriteLn(const char* text);
void setTextColor(uint8_t color);
void clearToEndOfLine();
// What was written shows now, before work that takes a while: a provider
// may hold lines back to move the screen once for several.
void consoleShow();

// Keyboard. keyWaiting never blocks.
bool keyWaiting();
char takeKey();

// Work a delay may do first, within its own time: the wait is counted
// from the call, so work that fits in it costs nothing.
enum DelayWork { delayOnly, commitReportFirst };
void delayMs(uint16_t milliseconds, DelayWork work = delayOnly);

void getLocalDate(uint16_t& year, uint8_t& month, uint8_t& day);
void getLocalTime(uint8_t& hour, uint8_t& minute, uint8_t& second);

// What the program's loader showed before the probe began: under DOS the
// small first part of HDCPROBE.EXE shows the banner at once, judges the
// command line and shows the 3-second wait while it reads the rest.
enum StartShown { startShownNothing, startShownBanner, startShownWaited };
uint8_t startShown();

// The command tail as DOS passes it: at most maxCommandTail characters,
// ending before its carriage return (run/switches.h cuts it into words).
enum { maxCommandTail = 127 };
Text commandTail();

// The report file HDCPROBE.TXT in the current directory, as the provider's
// DOS keeps it: the file calls that report/reportFile.cpp makes the
// report file of. Each answers fileFine, or the cause of its failure in
// the provider's own numbers, which fileFailed names; fileDiskFull is the
// probe's own, for a write that DOS takes only in part.
enum { fileFine = 0, fileDiskFull = 0xFFFF };
// A new, empty file, replacing one of that name.
uint16_t fileCreate();
uint16_t fileSeek(uint32_t offset);
// count bytes at the file pointer, which moves past what landed (written).
// A full disk takes fewer bytes than asked and says nothing else.
uint16_t fileWrite(const char* bytes, uint16_t count, uint16_t& written);
// The file ends at its pointer.
uint16_t fileTruncate();
// Its length goes into the directory: a machine that hangs or is switched
// off later keeps what was written so far.
uint16_t fileCommit();
uint16_t fileClose();
// Ends the run with the provider's report of a failure: what the probe
// could not do to the file ("create", "write" or "close") and why, and
// the exit code: the file could not be created (so a batch file may run
// the report again for the screen alone), or a later call failed (the
// file keeps what was written).
enum ReportFailureExit { reportNotCreatedExit = 3, reportFailedExit = 1 };
void fileFailed(const char* verb, uint16_t cause, int exitCode);

// Byte moves within the probe's own memory (the report file's held bytes):
// a string instruction each under DOS, where a compiled byte loop costs
// the 8088 several times as much.
void copyBytes(char* to, const char* from, uint16_t count);
void fillBytes(char* to, char value, uint16_t count);
#if defined(__WATCOMC__)
// clang-format off
#pragma aux copyBytes = \
    "push ds" \
    "pop es" \
    "rep movsb" \
    parm [di] [si] [cx] \
    modify exact [es di si cx];
#pragma aux fillBytes = \
    "push ds" \
    "pop es" \
    "rep stosb" \
    parm [di] [al] [cx] \
    modify exact [es di cx];
// clang-format on
#endif

#endif
