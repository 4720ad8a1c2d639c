// The host command line: hdcprobe [OPTIONS] [--] [DOS-SWITCHES...]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/console.h"
#include "sim/cpu.h"
#include "sim/machine_config.h"

namespace app {

struct SegOff {
    uint16_t segment;
    uint16_t offset;
};

struct Geometry {
    uint16_t cylinders;
    uint8_t heads;
    uint8_t sectors;
};

struct HostOptions {
    std::string machine = "ibm5160";
    std::optional<std::string> biosFile;
    std::optional<std::string> optionRomFile;  // "none" takes the ROM out
    std::optional<sim::CpuFamily> cpu;
    std::optional<SegOff> int0d;
    // The target drive: 81h when the DOS switches hold /HD1, else 80h.
    bool noDrive = false;  // --drive none
    std::optional<std::string> diskImage;
    std::optional<Geometry> geometry;
    std::vector<sim::DiskFault> faults;  // in the order given
    bool fast = false;
    std::optional<sim::DateTime> clock;
    sim::ColorMode color = sim::ColorMode::automatic;
    bool listMachines = false;
    bool help = false;
    bool version = false;
    bool identify = false;                  // the words among and after the options are files
    bool json = false;                      // --format json: the identification as one JSON document
    std::optional<std::string> dosProgram;  // run this DOS program instead of the built-in probe
    std::optional<uint64_t> maxInstructions;
    std::vector<std::string> dosSwitches;  // passed on to the probe untouched
    // The long options given, in order ("--fast"), for what does nothing.
    std::vector<std::string> given;
    // Lines for standard error: what looks like an option but is not one,
    // an option that does nothing here, a word the probe ignores.
    std::vector<std::string> warnings;
};

// Fills options from argv; on a bad option or value gives false and a
// one-line message naming it.
bool parseOptions(int argc, char** argv, HostOptions& options, std::string& error);

// "SEG:OFF" in hex, 1 to 4 digits each.
std::optional<SegOff> parseSegOff(const std::string& text);

// "FN=ST" or "FN@CYL=ST": FN and ST hex, CYL decimal, ST not 00.
std::optional<sim::DiskFault> parseFault(const std::string& text);

// "C,H,S" in decimal: cylinders 1-1024, heads 1-16, sectors 1-63.
std::optional<Geometry> parseGeometry(const std::string& text);

std::string usageText();

// Whether the probe sees this switch (in upper case: "/HD1") among the DOS
// switches, in any letter case, as it reads its command line.
bool probeSwitchGiven(const std::vector<std::string>& dosSwitches, const std::string& upperSwitch);

// The name among names that word is most likely a slip for (letter case
// aside), or "" when none is close.
std::string nearestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace app
