/*
 * Holds the block's length, 2000h bytes, for the measuring routines' count.
 */
#include "motherboard/biosBlock.h"

const int32_t biosBlockSize = 8192;
