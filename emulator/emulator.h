// The emulated processor: runs a real DOS program (HDCPROBE.EXE above all)
// on the simulated PC instead of the built-in probe. An x86 of the
// machine's family (libx86emu) works on the PC's memory map; the BIOS and
// DOS services the program calls are answered by the PC's own console,
// keyboard, clock, disk BIOS and report file. dosprogram.h loads the
// program file. Builds on sim/ only; app/ runs it.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/dosprogram.h"
#include "sim/pc.h"

namespace sim {

constexpr uint64_t kDefaultMaxInstructions = 2000000000ull;

struct EmulatorOptions {
    // The run stops after this many instructions.
    uint64_t maxInstructions = kDefaultMaxInstructions;
    // What the program writes to DOS's standard error (handle 2) goes to
    // this string when set, else to the host's standard error.
    std::string* standardError = nullptr;
    // What INT 10h function 0Fh answers: 3 (80x25 colour text, its buffer at
    // B8000h, a CGA: no EGA or VGA functions, the status port 3DAh), 7
    // (monochrome text at B0000h), or a mode whose text only the BIOS's
    // functions show.
    uint8_t videoMode = 3;
    // What INT 21h function 30h answers.
    struct {
        uint8_t major = 3, minor = 30;
    } dosVersion;
    // A write that does not fit on the disk (the report file's space)
    // writes what fits, as FreeDOS does, instead of nothing, as MS-DOS
    // and PC DOS do.
    bool writeWhatFits = false;
};

struct EmulatorResult {
    // The program's exit code (INT 21h function 4Ch), when it ended itself.
    int exitCode = 0;
    // Why the run was stopped instead; empty when the program ended.
    std::string stopReason;
    // DOS ended the program: Abort was the answer to a critical error.
    bool aborted = false;
    uint64_t instructions = 0;
};

// The DOS command tail for these switches: a blank before each, as
// COMMAND.COM passes it. Empty optional when longer than DOS allows.
std::optional<std::string> dosCommandTail(const std::vector<std::string>& switches);

// Loads the program with a PSP holding the tail and runs it to its end.
EmulatorResult runDosProgram(Pc& pc, const DosProgram& program, const std::string& commandTail,
                             const EmulatorOptions& options = EmulatorOptions());

}  // namespace sim
