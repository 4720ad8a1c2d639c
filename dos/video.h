// The BIOS video calls of the DOS provider's console, and its string
// moves into the text buffer: inline code, written out where used.
#ifndef HDCPROBE_DOS_VIDEO_H
#define HDCPROBE_DOS_VIDEO_H

#include <stdint.h>

// The video calls, inline rather than through intr(): BP is kept by hand,
// since some BIOSes lose it when the screen scrolls.
// clang-format off
extern "C" void biosTeletype(uint8_t ch, uint8_t page);
#pragma aux biosTeletype = "push bp" "mov ah, 0Eh" "int 10h" "pop bp" \
    parm[al][bh] modify[ax bx cx dx si di es];

// Character and attribute at the cursor, CX times; the cursor stays.
extern "C" void biosWriteCells(uint8_t ch, uint8_t page, uint8_t cellAttribute, uint16_t count);
#pragma aux biosWriteCells = "push bp" "mov ah, 09h" "int 10h" "pop bp" \
    parm[al][bh][bl][cx] modify[ax bx cx dx si di es];

// The cursor: DH row, DL column.
extern "C" uint16_t biosCursor(uint8_t page);
#pragma aux biosCursor = "push bp" "mov ah, 03h" "int 10h" "pop bp" \
    parm[bh] value[dx] modify[ax bx cx si di es];

extern "C" void biosSetCursor(uint8_t page, uint16_t rowColumn);
#pragma aux biosSetCursor = "push bp" "mov ah, 02h" "int 10h" "pop bp" \
    parm[bh][dx] modify[ax bx cx dx si di es];

// The whole screen up ROWS rows, the new bottom rows blank in the attribute.
extern "C" void biosScrollUp(uint8_t rows, uint8_t blankAttribute, uint16_t lowerRight);
#pragma aux biosScrollUp = "push bp" "mov ah, 06h" "xor cx, cx" "int 10h" "pop bp" \
    parm[al][bh][dx] modify[ax bx cx dx si di es];

// VGA and MCGA answer AX=1A00h with AL=1Ah; an EGA changes BL on AH=12h
// BL=10h. A CGA's BIOS has neither function and leaves both as they were.
extern "C" uint8_t vgaAnswer();
#pragma aux vgaAnswer = "push bp" "mov ax, 1A00h" "int 10h" "pop bp" \
    value[al] modify[ax bx cx dx si di es];

extern "C" uint8_t egaAnswer();
#pragma aux egaAnswer = "push bp" "mov ah, 12h" "mov bl, 10h" "int 10h" "pop bp" \
    value[bl] modify[ax bx cx dx si di es];

// COUNT characters from DS:SI into cells at ES:DI in attribute AH.
extern "C" void putCells(uint16_t segment, uint16_t offset, const char* text, uint16_t count, uint8_t cellAttribute);
#pragma aux putCells = \
    "next: lodsb" "stosw" "loop next" \
    parm[es][di][si][cx][ah] modify[al cx si di];

// The same, each cell written at the start of a horizontal retrace (status
// port 3DAh bit 0 rising), with interrupts off for that one write. A
// retrace comes every 64 microseconds, a few looks; after 255 without one
// (no CGA there after all) the cell is written anyway, so nothing hangs.
extern "C" void putCellsInRetrace(uint16_t segment, uint16_t offset, const char* text, uint16_t count,
                                  uint8_t cellAttribute);
#pragma aux putCellsInRetrace = \
    "mov dx, 3DAh" \
    "next: lodsb" "mov bl, al" \
    "mov bh, 0FFh" \
    "shown: in al, dx" "test al, 1" "jz gone" "dec bh" "jnz shown" \
    "gone: cli" \
    "mov bh, 0FFh" \
    "hidden: in al, dx" "test al, 1" "jnz start" "dec bh" "jnz hidden" \
    "start: mov al, bl" "stosw" "sti" \
    "loop next" \
    parm[es][di][si][cx][ah] modify[al bx cx dx si di];

// COUNT cells (character and attribute words) from DS:SI to ES:DI.
extern "C" void putWords(uint16_t segment, uint16_t offset, const uint16_t* cells, uint16_t count);
#pragma aux putWords = "rep movsw" parm[es][di][si][cx] modify exact[cx si di];

// The same in the horizontal retrace, as putCellsInRetrace writes (COUNT
// 1 to 255 in CL, CH counting the looks).
extern "C" void putWordsInRetrace(uint16_t segment, uint16_t offset, const uint16_t* cells, uint8_t count);
#pragma aux putWordsInRetrace = \
    "mov dx, 3DAh" \
    "next: lodsw" "mov bx, ax" \
    "mov ch, 0FFh" \
    "shown: in al, dx" "test al, 1" "jz gone" "dec ch" "jnz shown" \
    "gone: cli" \
    "mov ch, 0FFh" \
    "hidden: in al, dx" "test al, 1" "jnz start" "dec ch" "jnz hidden" \
    "start: mov ax, bx" "stosw" "sti" \
    "dec cl" "jnz next" \
    parm[es][di][si][cl] modify[ax bx cx dx si di];
// clang-format on

#endif
