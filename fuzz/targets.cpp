#include "fuzz/targets.h"

#include <string>
#include <vector>

#include "app/identify.h"
#include "run/driver.h"
#include "sim/memory.h"
#include "sim/pc.h"
#include "sim/profile.h"
#include "sim/standin.h"

namespace fuzz {

void profileTarget(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // No base directory of files: relative image paths find nothing.
    (void)sim::loadProfileText(text, "fuzz.toml", "/nonexistent-fuzz-dir", error);
}

void probeTarget(const uint8_t* data, size_t size) {
    // Layout: one byte of CPU family and switches, two bytes of BIOS
    // length, the BIOS, then the option ROM. With bit 7 of the first byte
    // the option ROM is made one that the catalogue knows (its signature,
    // 8 KB and the CRC-32 of a known controller ROM), so that random ROM
    // contents also reach the INT 0Dh and INT 13h sections.
    if (size < 3) return;
    sim::MachineConfig config;
    config.cpu = static_cast<sim::CpuFamily>(data[0] % 9);
    size_t biosLength = (data[1] | (data[2] << 8)) + 1u;
    const uint8_t* rest = data + 3;
    size_t restSize = size - 3;
    if (biosLength > restSize) biosLength = restSize;
    config.bios.assign(rest, rest + biosLength);
    size_t romLength = restSize - biosLength;
    if (romLength > sim::kOptionRomLimit - sim::kOptionRomBase) romLength = sim::kOptionRomLimit - sim::kOptionRomBase;
    config.optionRom.assign(rest + biosLength, rest + biosLength + romLength);
    if ((data[0] & 0x80) && config.optionRom.size() >= 8192) {
        config.optionRom[0] = 0x55;
        config.optionRom[1] = 0xAA;
        config.optionRom[2] = 0x10;
        sim::forceCrc32(config.optionRom, 0, 8192, 8188, 0x36E44346u);
    }
    config.int0dSegment = static_cast<uint16_t>(0xC800 + (data[0] >> 4));
    sim::Pc pc(config);
    pc.clock.setFast(true);
    std::vector<std::string> switches{"/NOPAUSE"};
    if (data[0] & 0x10) switches.push_back("/HD1");
    if (data[0] & 0x20) switches.push_back("/NOMBCHECK");
    if (data[0] & 0x40) switches.push_back("/NOINTCHECK");
    pc.setDosSwitches(switches);
    resetRunState();
    sim::install(&pc);
    probeMain();
    sim::install(nullptr);
}

void identifyTarget(const uint8_t* data, size_t size) {
    // The first byte picks the shape the rest is given in, so that short
    // inputs also reach the mirrored, half-empty and flash readings.
    if (size < 2) return;
    const uint8_t shape = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    size_t n = 2048;
    while (n < bytes.size()) n *= 2;
    switch (shape % 4) {
        case 1:  // repeated up to twice the next power of two
            bytes.resize(n, 0xFF);
            for (size_t i = n; i < 2 * n; ++i) bytes.push_back(bytes[i - n]);
            break;
        case 2:  // in the lower half of a larger part, the rest empty
            bytes.resize(n, 0xFF);
            bytes.resize(2 * n, (shape & 4) ? 0x00 : 0xFF);
            break;
        case 3: {  // a 128 KB flash part: the bytes at its start and at its end
            std::vector<uint8_t> flash(0x20000, 0xFF);
            size_t part = bytes.size() < 0x10000 ? bytes.size() : 0x10000;
            std::copy(bytes.begin(), bytes.begin() + static_cast<long>(part), flash.begin() + (shape >> 3) * 2048);
            std::copy(bytes.begin(), bytes.begin() + static_cast<long>(part), flash.end() - static_cast<long>(part));
            flash[flash.size() - 16] = 0xEA;
            bytes = flash;
            break;
        }
        default:
            break;
    }
    (void)app::identifyImage("fuzz.bin", bytes);
}

}  // namespace fuzz
