// A DOS program file (.EXE with its MZ header, or a plain .COM image),
// checked and laid out for loading into the simulated PC's memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct DosProgram {
    bool exe = false;
    // The load module: what is copied to the load segment (the .COM's
    // whole file, the .EXE's file after its header).
    std::vector<uint8_t> image;
    // The whole file, which the program may open and read.
    std::vector<uint8_t> file;
    // Fix-ups of the .EXE: segment:offset within the image of each word
    // that gets the load segment added.
    std::vector<std::pair<uint16_t, uint16_t>> relocations;
    // Paragraphs of memory the program needs beyond its image.
    uint32_t minExtraParagraphs = 0;
    // Entry point and stack, relative to the load segment (.EXE only).
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
};

// Where the program goes: the environment, then the PSP, then the image.
constexpr uint16_t kDosEnvironmentSegment = 0x0680;
constexpr uint16_t kDosPspSegment = 0x0700;
constexpr uint16_t kDosMemoryTop = 0xA000;  // segment where RAM ends

// Parses a program file's bytes; name decides .COM (no MZ header, name
// ending in .COM). file may hold only the start of a larger file, whose
// whole size is then fileSize. On a problem, nullopt and the reason.
std::optional<DosProgram> parseDosProgram(const std::vector<uint8_t>& file, const std::string& name, std::string& reason,
                                          std::optional<uint64_t> fileSize = std::nullopt);

// Reads and parses the file; the message names the file.
std::optional<DosProgram> loadDosProgram(const std::string& path, std::string& error);

}  // namespace sim
