// Everything that makes one simulated machine: processor, ROM images,
// interrupt vectors, disks. Built-in machines and the command line fill it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/cpu.h"

namespace sim {

struct MachineConfig {
    std::string name;
    std::string description;
    CpuFamily cpu = CpuFamily::i8088;
    std::vector<uint8_t> bios;       // mapped to end at FFFFFh; empty: none
    std::vector<uint8_t> optionRom;  // mapped at C8000h; empty: none
    uint16_t int0dSegment = 0xF000;  // interrupt 0Dh vector
    uint16_t int0dOffset = 0xFF23;
    std::optional<DateTime> clock;   // a fixed start for the clock
    std::string keys;                // key presses to feed before the host's
};

}  // namespace sim
