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

// One fixed disk as the disk BIOS sees it.
struct DriveConfig {
    bool present = true;
    uint16_t cylinders = 306;  // a 10 MB ST-412 drive of the XT
    uint8_t heads = 4;
    uint8_t sectors = 17;   // per track
    std::string imagePath;  // raw image (512-byte sectors, C/H/S order); empty: none
};

// A fault the disk BIOS answers with: every call of the function, or only
// seeks and reads at one cylinder, gives the status.
struct DiskFault {
    uint8_t function = 0;
    std::optional<uint16_t> cylinder;
    uint8_t status = 0;
};

inline DriveConfig absentDrive() {
    DriveConfig d;
    d.present = false;
    return d;
}

struct DiskConfig {
    DriveConfig drives[2] = {DriveConfig{}, absentDrive()};  // 80h, 81h
    bool diagnostics = true;                                 // controller knows functions 12h and 14h
    std::vector<DiskFault> faults;
};

// Bytes put into the memory map after the images: a changed ROM byte, a
// BIOS data area value, an interrupt vector.
struct MemoryPatch {
    uint32_t address = 0;  // linear
    std::vector<uint8_t> bytes;
};

// A further ROM image at an address of its own (a video BIOS at C0000h,
// a second controller at D0000h).
struct ExtraRom {
    uint32_t address = 0;  // linear
    std::vector<uint8_t> bytes;
};

struct MachineConfig {
    std::string name;
    std::string description;
    CpuFamily cpu = CpuFamily::i8088;
    std::vector<uint8_t> bios;       // mapped to end at FFFFFh; empty: none
    std::vector<uint8_t> optionRom;  // mapped at C8000h; empty: none
    uint16_t int0dSegment = 0xF000;  // interrupt 0Dh vector
    uint16_t int0dOffset = 0xFF23;
    std::optional<DateTime> clock;  // a fixed start for the clock
    std::string keys;               // key presses to feed before the host's
    DiskConfig disk;
    std::vector<ExtraRom> extraRoms;
    std::vector<MemoryPatch> patches;
};

}  // namespace sim
