// The CRC-32 and sum loops on the 8088, written out: they run for every
// byte of a ROM. The odd bytes at the end of a round go through the plain
// loop, the byte read inline code (machine/machine.h).
#include "machine/machine.h"
#include "measure/crc32.h"

// The table split by byte (byte k of entry n at k * 256 + n) so that one
// index register reaches all four, and four bytes a round with the CRC's
// bytes changing places instead of being shifted. About 100 clocks a
// byte, bus-bound.
extern "C" uint8_t crc32Bytes[1024];
uint8_t crc32Bytes[1024];
static uint8_t crc32BytesReady;

static void splitCrc32Table() {
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(crc32Table);
    for (int n = 0; n < 256; ++n) {
        crc32Bytes[n] = entry[0];
        crc32Bytes[256 + n] = entry[1];
        crc32Bytes[512 + n] = entry[2];
        crc32Bytes[768 + n] = entry[3];
        entry += 4;
    }
    crc32BytesReady = 1;
}

// Rounds of four bytes from ES:SI; the register in CX (high) and DX (low).
// clang-format off
extern "C" uint32_t crc32Rounds(uint16_t segment, uint16_t offset, uint16_t rounds, uint32_t crc);
#pragma aux crc32Rounds = \
    "xor bx, bx" \
    "next:" \
    "lods byte ptr es:[si]" "xor al, dl" "mov bl, al" \
    "xor dh, crc32Bytes[bx]" "xor cl, crc32Bytes+100h[bx]" "xor ch, crc32Bytes+200h[bx]" \
    "mov dl, crc32Bytes+300h[bx]" \
    "lods byte ptr es:[si]" "xor al, dh" "mov bl, al" \
    "xor cl, crc32Bytes[bx]" "xor ch, crc32Bytes+100h[bx]" "xor dl, crc32Bytes+200h[bx]" \
    "mov dh, crc32Bytes+300h[bx]" \
    "lods byte ptr es:[si]" "xor al, cl" "mov bl, al" \
    "xor ch, crc32Bytes[bx]" "xor dl, crc32Bytes+100h[bx]" "xor dh, crc32Bytes+200h[bx]" \
    "mov cl, crc32Bytes+300h[bx]" \
    "lods byte ptr es:[si]" "xor al, ch" "mov bl, al" \
    "xor dl, crc32Bytes[bx]" "xor dh, crc32Bytes+100h[bx]" "xor cl, crc32Bytes+200h[bx]" \
    "mov ch, crc32Bytes+300h[bx]" \
    "dec di" \
    "jnz next" \
    parm [es] [si] [di] [cx dx] value [cx dx] modify [ax bx si di];

// Eight bytes a round: about 20 clocks a byte. Sums at most 32 rounds, so
// that 16 bits hold it.
extern "C" uint16_t byteSumRounds(uint16_t segment, uint16_t offset, uint16_t rounds);
#pragma aux byteSumRounds = \
    "xor ax, ax" "xor dx, dx" \
    "next:" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "lods byte ptr es:[si]" "add dx, ax" "lods byte ptr es:[si]" "add dx, ax" \
    "loop next" \
    parm [es] [si] [cx] value [dx] modify [ax cx si];
// clang-format on

uint32_t blockCrc32(uint16_t segment, uint32_t count) {
    // The CRC is kept as two 16-bit halves and counted in 16-bit runs: on
    // an 8088 a 32-bit shift by 8 and a 32-bit loop counter cost many
    // instructions a byte.
    uint16_t low = 0xFFFF;
    uint16_t high = 0xFFFF;
    uint16_t offset = 0;
    uint32_t left = count;
    while (left > 0) {
        uint16_t run = left > 0x8000UL ? static_cast<uint16_t>(0x8000) : static_cast<uint16_t>(left);
        left -= run;
        uint16_t rounds = static_cast<uint16_t>(run >> 2);
        if (rounds != 0) {
            if (!crc32BytesReady) splitCrc32Table();
            uint32_t crc = crc32Rounds(segment, offset, rounds, (static_cast<uint32_t>(high) << 16) | low);
            low = static_cast<uint16_t>(crc);
            high = static_cast<uint16_t>(crc >> 16);
            offset = static_cast<uint16_t>(offset + (rounds << 2));
            run &= 3;
        }
        for (; run != 0; --run) {
            uint8_t index = static_cast<uint8_t>(static_cast<uint8_t>(low) ^ readMemByte(segment, offset));
            ++offset;
            uint32_t entry = crc32Table[index];
            low = static_cast<uint16_t>(((low >> 8) | (high << 8)) ^ static_cast<uint16_t>(entry));
            high = static_cast<uint16_t>((high >> 8) ^ static_cast<uint16_t>(entry >> 16));
        }
    }
    return ((static_cast<uint32_t>(high) << 16) | low) ^ 0xFFFFFFFFUL;
}

uint32_t blockSum(uint16_t segment, uint32_t count) {
    // Added in 16-bit runs of at most 256 bytes, which cannot carry out of
    // 16 bits: cheap on an 8088.
    uint32_t sum = 0;
    uint16_t offset = 0;
    uint32_t left = count;
    while (left > 0) {
        uint16_t run = left > 256 ? static_cast<uint16_t>(256) : static_cast<uint16_t>(left);
        left -= run;
        uint16_t partial = 0;
        uint16_t rounds = static_cast<uint16_t>(run >> 3);
        if (rounds != 0) {
            partial = byteSumRounds(segment, offset, rounds);
            offset = static_cast<uint16_t>(offset + (rounds << 3));
            run &= 7;
        }
        for (; run != 0; --run) {
            partial = static_cast<uint16_t>(partial + readMemByte(segment, offset));
            ++offset;
        }
        sum += partial;
    }
    return sum;
}
