// Fuzz targets, shared by the libFuzzer programs and the regression test
// that replays the kept inputs in every test run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emulator/dosprogram.h"

namespace fuzz {

// Parses the bytes as a machine profile.
void profileTarget(const uint8_t* data, size_t size);

// Runs the whole probe on a machine whose motherboard BIOS and option ROM
// are taken from the bytes (fast clock, no pauses, no report file).
void probeTarget(const uint8_t* data, size_t size);

// The same machine and switches (and /FILE) for the DOS build on the
// emulated processor and for the native probe: any difference in exit
// code, report file, screen or terminal output aborts with what differs.
void dosProbeTarget(const sim::DosProgram& program, const uint8_t* data, size_t size);

// Identifies the bytes as --identify would a file, in one of a few dump
// shapes chosen by the first byte.
void identifyTarget(const uint8_t* data, size_t size);

// Identifies the members of the bytes when they are an archive or a
// compressed file of any form --identify reads, as text blocks and as JSON.
void archiveTarget(const uint8_t* data, size_t size);

}  // namespace fuzz
