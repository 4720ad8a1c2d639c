// The host command line: hdcprobe [OPTIONS] [--] [DOS-SWITCHES...]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/console.h"
#include "sim/cpu.h"

namespace app {

struct SegOff {
    uint16_t segment;
    uint16_t offset;
};

struct HostOptions {
    std::string machine = "ibm5160";
    std::optional<std::string> biosFile;
    std::optional<std::string> optionRomFile;  // "none" takes the ROM out
    std::optional<sim::CpuFamily> cpu;
    std::optional<SegOff> int0d;
    bool fast = false;
    std::optional<sim::DateTime> clock;
    sim::ColorMode color = sim::ColorMode::automatic;
    bool listMachines = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> dosSwitches;  // passed on to the probe untouched
};

// Fills options from argv; on a bad option or value gives false and a
// one-line message naming it.
bool parseOptions(int argc, char** argv, HostOptions& options, std::string& error);

// "SEG:OFF" in hex, 1 to 4 digits each.
std::optional<SegOff> parseSegOff(const std::string& text);

std::string usageText();

}  // namespace app
