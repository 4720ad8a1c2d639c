// CRC-32 and SHA-1 for the page, where zlib and libmd are not.
#include <sha1.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "measure/crc32.h"

// The register is inverted on entry and again on return, so a run starts from 0 and an earlier
// result passed as crc carries the sum on into the next buffer; a len of 0 gives crc back.
uLong crc32(uLong crc, const Bytef* buf, uInt len) {
    uint32_t reg = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
    for (uInt i = 0; i < len; ++i) reg = (reg >> 8) ^ crc32Table[(reg ^ buf[i]) & 0xFF];
    return reg ^ 0xFFFFFFFFu;
}

namespace {

uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void block(uint32_t state[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16
               | static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Worked out before the shuffle below, which overwrites the values it needs.
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

void SHA1Init(SHA1_CTX* ctx) {
    static const uint32_t start[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::memcpy(ctx->state, start, sizeof start);
    ctx->count = 0;
}

// The count modulo 64 is the next free place in the buffer, and a block is hashed as soon as its
// 64th byte lands, so input may come in pieces of any length.
void SHA1Update(SHA1_CTX* ctx, const uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        ctx->buffer[ctx->count++ % 64] = data[i];
        if (ctx->count % 64 == 0) block(ctx->state, ctx->buffer);
    }
}

char* SHA1End(SHA1_CTX* ctx, char* buf) {
    // Taken before the padding, since SHA1Update counts those bytes too.
    const uint64_t bits = ctx->count * 8;
    uint8_t pad = 0x80;
    SHA1Update(ctx, &pad, 1);
    // Zeros leave 8 bytes of a block for the length: 3 bytes of data take 0x80 and 52 zeros to
    // reach 56, while 60 take 59 zeros, into a second block.
    pad = 0;
    while (ctx->count % 64 != 56) SHA1Update(ctx, &pad, 1);
    for (int i = 7; i >= 0; --i) {
        uint8_t b = static_cast<uint8_t>(bits >> (8 * i));
        SHA1Update(ctx, &b, 1);
    }
    // Needs 41 bytes in buf: each pair's closing zero is overwritten by the next pair, and the
    // last one stays.
    for (int i = 0; i < 20; ++i)
        std::snprintf(buf + 2 * i, 3, "%02x", static_cast<unsigned>(ctx->state[i / 4] >> (24 - 8 * (i % 4))) & 0xFF);
    return buf;
}
