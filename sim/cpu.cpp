/*
 * Matches processor names to families and models the FLAGS register of each family. Both
 * directions of the name lookup and the list of names run through one table. A value passes
 * through settle() before it is stored in flags_, in the constructor as in writeFlags(), so
 * readFlags() can return it as it stands.
 */
#include "sim/cpu.h"

namespace sim {

namespace {
struct FamilyName {
    CpuFamily family;
    const char* name;
};
// Names stay in lower case here, as parseCpuFamily lowers its input before comparing. The order is
// the one cpuFamilyNames gives.
const FamilyName kNames[] = {
    {CpuFamily::i8088, "8088"},   {CpuFamily::i8086, "8086"},   {CpuFamily::v20, "v20"},
    {CpuFamily::v30, "v30"},      {CpuFamily::i80186, "80186"}, {CpuFamily::i80188, "80188"},
    {CpuFamily::i80286, "80286"}, {CpuFamily::i80386, "80386"}, {CpuFamily::i80486, "80486"},
};
}  // namespace

std::optional<CpuFamily> parseCpuFamily(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& n : kNames)
        if (lower == n.name) return n.family;
    return std::nullopt;
}

std::string cpuFamilyName(CpuFamily family) {
    for (const auto& n : kNames)
        if (n.family == family) return n.name;
    return "?";
}

std::vector<std::string> cpuFamilyNames() {
    std::vector<std::string> names;
    for (const auto& n : kNames) names.push_back(n.name);
    return names;
}

// family_ is initialised before flags_, as settle() reads it.
Cpu::Cpu(CpuFamily family) : family_(family), flags_(settle(0x0002)) {}

// Bit 1 always reads 1; bits 3 and 5 always 0. Bits 12-15 are the ones
// that tell the families apart: stuck at 1 on the 8086 line, held at 0 by
// an 80286 in real mode, bits 12-14 (IOPL, NT) writable from the 80386 on.
uint16_t Cpu::settle(uint16_t value) const {
    value = static_cast<uint16_t>((value & 0x0FD7) | 0x0002);
    switch (family_) {
        case CpuFamily::i8088:
        case CpuFamily::i8086:
        case CpuFamily::v20:
        case CpuFamily::v30:
        case CpuFamily::i80186:
        case CpuFamily::i80188:
            return static_cast<uint16_t>(value | 0xF000);
        case CpuFamily::i80286:
            return value;
        case CpuFamily::i80386:
        case CpuFamily::i80486:
            return value;
    }
    return value;
}

void Cpu::writeFlags(uint16_t value) {
    uint16_t settled = settle(value);
    // settle() has cleared bits 12-14, so they come from the raw value: writing FFFFh leaves 7FD7h
    // on an 80386, 0FD7h on an 80286 and FFD7h on an 8086.
    if (family_ == CpuFamily::i80386 || family_ == CpuFamily::i80486)
        settled = static_cast<uint16_t>(settled | (value & 0x7000));
    flags_ = settled;
}

}  // namespace sim
