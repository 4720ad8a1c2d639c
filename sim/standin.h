// Stand-in ROM images: made from a few parameters, with their CRC-32 forced
// to a chosen value, so a machine can carry the identity of a real ROM
// without its contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// CRC-32 (zip/Ethernet) of a byte range.
uint32_t crc32Of(const uint8_t* bytes, size_t n);

// Rewrites the four bytes at patchAt so that the CRC-32 of [begin, end)
// becomes target. patchAt + 4 must lie inside the range. The CRC is linear,
// so four free bytes reach any value.
void forceCrc32(std::vector<uint8_t>& data, size_t begin, size_t end, size_t patchAt, uint32_t target);

// A motherboard BIOS image, mapped so that its last byte is at FFFFFh.
struct BiosStandIn {
    size_t size = 8192;                // 1 byte to 64 KB
    std::optional<uint32_t> crc;       // CRC-32 of the last 8 KB
    std::optional<uint8_t> modelByte;  // at FFFFEh
    std::string dateText;              // at FFFF5h, at most 8 characters
    std::string banner;                // a text inside the last 8 KB...
    uint32_t bannerOffset = 0;         // ...at FE000h plus this offset
};

// An option ROM image for C8000h.
struct OptionRomStandIn {
    uint8_t sizeByte = 0x10;      // third byte, units of 512 bytes
    size_t imageSize = 0;         // 0: as the size byte declares
    std::optional<uint32_t> crc;  // CRC-32 over what section 3 covers
    bool zeroChecksum = true;     // 8-bit sum of the declared size is 00
    std::string text;             // a text in the ROM, such as a title...
    uint32_t textOffset = 0;      // ...at this offset
};

// Both fail with a message for parameters that cannot be met (a text that
// does not fit, a CRC over bytes the image does not have).
std::vector<uint8_t> makeBiosStandIn(const BiosStandIn& params, std::string* error = nullptr);
std::vector<uint8_t> makeOptionRomStandIn(const OptionRomStandIn& params, std::string* error = nullptr);

}  // namespace sim
