/*
 * Keeps the 1 MB map in one array, with windows onto host objects laid over it. Reads and writes
 * try the windows first, while load goes straight to the array and so can fill the ROM areas that
 * write leaves alone.
 */
#include "sim/memory.h"

#include <cstring>
#include <new>

namespace sim {

bool parseSegOff(const std::string& text, uint16_t& segment, uint16_t& offset) {
    auto hexWord = [](const std::string& h) {
        // With 1 to 4 hex digits assured, stoul cannot throw and the value fits 16 bits. A second
        // colon fails here as well.
        return !h.empty() && h.size() <= 4 && h.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    };
    size_t colon = text.find(':');
    if (colon == std::string::npos || !hexWord(text.substr(0, colon)) || !hexWord(text.substr(colon + 1))) return false;
    segment = static_cast<uint16_t>(std::stoul(text.substr(0, colon), nullptr, 16));
    offset = static_cast<uint16_t>(std::stoul(text.substr(colon + 1), nullptr, 16));
    return true;
}

Memory::Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))) {
    if (!bytes_) throw std::bad_alloc();
    std::memset(bytes_.get() + kRamTop, 0xFF, kMemorySize - kRamTop);
}

// The pointer is good only until the next mapping, which may move the vector's elements.
const Memory::Window* Memory::windowAt(uint32_t address) const {
    for (const auto& w : windows_)
        if (address >= w.base && address < w.base + w.size) return &w;
    return nullptr;
}

void Memory::write(uint32_t address, uint8_t value) {
    address &= kMemorySize - 1;
    if (const Window* w = windowAt(address)) {
        w->host[address - w->base] = value;
        return;
    }
    // ROM and empty space ignore writes, as on the real bus.
    if (address < kRamTop) bytes_[address] = value;
}

// Addresses past FFFFFh wrap round to 0.
void Memory::load(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes_[(address + i) & (kMemorySize - 1)] = bytes[i];
}

// Only the raw pointer is kept, so the object must outlive its use through the map. Mapping it
// again gives the same address and keeps the first size.
void Memory::mapHostObject(void* object, uint16_t size, uint16_t& segment, uint16_t& offset) {
    auto* host = static_cast<uint8_t*>(object);
    for (const auto& w : windows_)
        if (w.host == host) {
            segment = static_cast<uint16_t>(w.base >> 4);
            offset = 0;
            return;
        }
    // A first object of 20 bytes gets 1000:0000 and takes up 32, so the next one starts at
    // 1002:0000.
    Window w{nextWindow_, size, host};
    windows_.push_back(w);
    // Paragraph-aligned, so every object starts at offset 0 of its segment.
    nextWindow_ += (static_cast<uint32_t>(size) + 15) & ~15u;
    segment = static_cast<uint16_t>(w.base >> 4);
    offset = 0;
}

}  // namespace sim
