// The CRC-32 and sum loops of the machine services on the simulated PC:
// the plain loops over its memory.
#include "machine/machine.h"
#include "measure/crc32.h"
#include "sim/pc.h"

uint32_t blockCrc32(uint16_t segment, uint32_t count) {
    const sim::Memory& memory = sim::current().memory;
    uint32_t crc = 0xFFFFFFFFUL;
    uint16_t offset = 0;
    for (uint32_t i = 0; i < count; ++i, ++offset)
        crc = (crc >> 8) ^ crc32Table[(crc ^ memory.read(sim::linear(segment, offset))) & 0xFF];
    return crc ^ 0xFFFFFFFFUL;
}

uint32_t blockSum(uint16_t segment, uint32_t count) {
    const sim::Memory& memory = sim::current().memory;
    uint32_t sum = 0;
    uint16_t offset = 0;
    for (uint32_t i = 0; i < count; ++i, ++offset) sum += memory.read(sim::linear(segment, offset));
    return sum;
}
