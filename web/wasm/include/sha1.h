// The page's stand-in for libmd's SHA-1, the calls --identify makes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define SHA1_DIGEST_LENGTH 20
#define SHA1_DIGEST_STRING_LENGTH (SHA1_DIGEST_LENGTH * 2 + 1)

typedef struct {
    uint32_t state[5];
    uint64_t count;  // bytes taken
    uint8_t buffer[64];
} SHA1_CTX;

void SHA1Init(SHA1_CTX* ctx);
void SHA1Update(SHA1_CTX* ctx, const uint8_t* data, size_t len);
// The digest as 40 lower-case hex digits.
char* SHA1End(SHA1_CTX* ctx, char* buf);
