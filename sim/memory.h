// The simulated PC's 1 MB real-mode memory map.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kRamTop = 0xA0000;          // conventional RAM ends here
constexpr uint32_t kOptionRomBase = 0xC8000;   // controller BIOS
constexpr uint32_t kOptionRomLimit = 0xF0000;  // option ROM space ends here
constexpr uint32_t kBiosMaxSize = 0x10000;     // motherboard BIOS, ends at FFFFFh
// A BIOS image file may be a 128 KB flash part, mapped at E0000h-FFFFFh.
constexpr uint32_t kBiosImageMaxSize = 0x20000;

inline uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (kMemorySize - 1);
}

// "SEG:OFF" with 1 to 4 hex digits each, as addresses are written.
bool parseSegOff(const std::string& text, uint16_t& segment, uint16_t& offset);

class Memory {
public:
    // RAM below A0000h reads 0, everything else reads FFh (nothing fitted).
    Memory();

    // Inline: the probe reads every ROM byte through here.
    uint8_t read(uint32_t address) const {
        ++reads_;
        address &= kMemorySize - 1;
        if (!windows_.empty())
            if (const Window* w = windowAt(address)) return w->host[address - w->base];
        return bytes_[address];
    }
    void write(uint32_t address, uint8_t value);
    void load(uint32_t address, const std::vector<uint8_t>& bytes);

    // The map's bytes, for an emulated processor that reads them directly
    // and writes only RAM below A0000h; null while host objects are mapped.
    uint8_t* directBytes() { return windows_.empty() ? bytes_.get() : nullptr; }

    // Counts reads, so tests can tell whether a section touched memory.
    uint64_t readCount() const { return reads_; }

    // Maps one of the probe's objects into RAM (at the program's data
    // segment) so that what a BIOS call writes there reaches the object.
    void mapHostObject(void* object, uint16_t size, uint16_t& segment, uint16_t& offset);

private:
    struct Window {
        uint32_t base;
        uint32_t size;
        uint8_t* host;
    };
    const Window* windowAt(uint32_t address) const;

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    // From calloc: the system's fresh zero pages, so RAM that a run never
    // touches costs nothing.
    std::unique_ptr<uint8_t[], Free> bytes_;
    std::vector<Window> windows_;
    uint32_t nextWindow_ = 0x10000;  // 1000:0000, above the vector table and DOS
    mutable uint64_t reads_ = 0;
};

}  // namespace sim
