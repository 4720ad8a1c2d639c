#include "sim/images.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace sim {

std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, size_t maxSize, std::string& reason) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::string("cannot open: ") + (errno ? std::strerror(errno) : "unknown error");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    char buf[65536];
    // Read one byte past the limit at most: a huge file is refused without
    // being read whole.
    while (bytes.size() <= maxSize && (in.read(buf, sizeof buf) || in.gcount() > 0))
        bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (in.bad()) {
        reason = std::string("cannot read: ") + (errno ? std::strerror(errno) : "unknown error");
        return std::nullopt;
    }
    if (bytes.empty()) {
        reason = "the file is empty";
        return std::nullopt;
    }
    if (bytes.size() > maxSize) {
        reason = "too large: its place holds at most " + std::to_string(maxSize) + (maxSize == 1 ? " byte" : " bytes");
        return std::nullopt;
    }
    return bytes;
}

bool jumpsAtResetVector(const uint8_t* bytes, size_t n) {
    const uint8_t reset = n >= 16 ? bytes[n - 16] : 0;
    return reset == 0xEA || reset == 0xE9 || reset == 0xEB;
}

RomShape romShape(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    const bool signature = n >= 3 && bytes[0] == 0x55 && bytes[1] == 0xAA;
    const bool jump = jumpsAtResetVector(bytes.data(), n);
    if (signature && !jump) return RomShape::optionRom;
    if (jump && !signature) return RomShape::bios;
    return RomShape::neither;
}

}  // namespace sim
