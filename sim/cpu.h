// Processor families and how bits 12-15 of their FLAGS register behave in
// real mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class CpuFamily { i8088, i8086, v20, v30, i80186, i80188, i80286, i80386, i80486 };

// Command-line names: 8088, 8086, v20, v30, 80186, 80188, 80286, 80386, 80486.
std::optional<CpuFamily> parseCpuFamily(const std::string& name);
std::string cpuFamilyName(CpuFamily family);
std::vector<std::string> cpuFamilyNames();

class Cpu {
public:
    explicit Cpu(CpuFamily family = CpuFamily::i8088);
    CpuFamily family() const { return family_; }
    uint16_t readFlags() const { return flags_; }
    void writeFlags(uint16_t value);

private:
    uint16_t settle(uint16_t value) const;
    CpuFamily family_;
    uint16_t flags_;
};

}  // namespace sim
