// Runs a real DOS program on the simulated PC: an emulated x86 processor
// (libx86emu) over the PC's memory map, with the BIOS and DOS services it
// calls answered by the PC's own console, keyboard, clock, disk BIOS and
// report file.
#pragma once

#include <cstdint>
#include <string>

#include "sim/dosprogram.h"
#include "sim/pc.h"

namespace sim {

constexpr uint64_t kDefaultMaxInstructions = 2000000000ull;

struct EmulatorOptions {
    // The run stops after this many instructions.
    uint64_t maxInstructions = kDefaultMaxInstructions;
    // What the program writes to DOS's standard error (handle 2) goes to
    // this string when set, else to the host's standard error.
    std::string* standardError = nullptr;
};

struct EmulatorResult {
    // The program's exit code (INT 21h function 4Ch), when it ended itself.
    int exitCode = 0;
    // Why the run was stopped instead; empty when the program ended.
    std::string stopReason;
    uint64_t instructions = 0;
};

// The DOS command tail for these switches: a blank before each, as
// COMMAND.COM passes it. Empty optional when longer than DOS allows.
std::optional<std::string> dosCommandTail(const std::vector<std::string>& switches);

// Loads the program with a PSP holding the tail and runs it to its end.
EmulatorResult runDosProgram(Pc& pc, const DosProgram& program, const std::string& commandTail,
                             const EmulatorOptions& options = EmulatorOptions());

}  // namespace sim
