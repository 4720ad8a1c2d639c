// The page's stand-in for the one zlib call --identify makes: the CRC-32
// of a buffer, from the probe's own table.
#pragma once

#include <stddef.h>

typedef unsigned long uLong;
typedef unsigned int uInt;
typedef unsigned char Bytef;

uLong crc32(uLong crc, const Bytef* buf, uInt len);
