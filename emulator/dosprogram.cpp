#include "emulator/dosprogram.h"

#include <fstream>
#include <iterator>

namespace sim {

namespace {

uint16_t word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

bool endsWithCom(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext == ".COM";
}

// Paragraphs between the start of the load module and the end of RAM.
constexpr uint32_t kRoomParagraphs = kDosMemoryTop - (kDosPspSegment + 0x10);

}  // namespace

std::optional<DosProgram> parseDosProgram(const std::vector<uint8_t>& file, const std::string& name,
                                          std::string& reason) {
    DosProgram p;
    bool mz = file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
    if (!mz) {
        if (!endsWithCom(name)) {
            reason = "not a DOS program (no MZ header, and not named .COM)";
            return std::nullopt;
        }
        if (file.empty()) {
            reason = "an empty .COM file is not a program";
            return std::nullopt;
        }
        // A .COM shares its one 64 KB segment with the PSP and the stack.
        if (file.size() > 0xFF00 - 2) {
            reason = "too large for a .COM program (" + std::to_string(file.size()) + " bytes, at most 65278)";
            return std::nullopt;
        }
        p.image = file;
        p.ip = 0x100;
        p.sp = 0xFFFE;
        return p;
    }
    if (file.size() < 28) {
        reason = "not a DOS program (its MZ header is cut short)";
        return std::nullopt;
    }
    uint32_t lastPageBytes = word(file, 2), pages = word(file, 4), relocationCount = word(file, 6);
    uint32_t headerBytes = word(file, 8) * 16u, relocationTable = word(file, 0x18);
    if (pages == 0 || lastPageBytes >= 512) {
        reason = "not a DOS program (its MZ header gives an impossible size)";
        return std::nullopt;
    }
    uint32_t moduleEnd = pages * 512u - (lastPageBytes ? 512u - lastPageBytes : 0u);
    if (moduleEnd > file.size() || headerBytes > moduleEnd || headerBytes < 28) {
        reason = "not a DOS program (its MZ header does not match the file: " + std::to_string(file.size()) +
                 " bytes)";
        return std::nullopt;
    }
    if (relocationTable + relocationCount * 4u > headerBytes) {
        reason = "not a DOS program (its relocation table lies outside the header)";
        return std::nullopt;
    }
    p.exe = true;
    p.image.assign(file.begin() + headerBytes, file.begin() + moduleEnd);
    for (uint32_t i = 0; i < relocationCount; ++i) {
        uint16_t off = word(file, relocationTable + i * 4), seg = word(file, relocationTable + i * 4 + 2);
        uint32_t at = seg * 16u + off;
        if (at + 2 > p.image.size()) {
            reason = "not a DOS program (a relocation points outside its image)";
            return std::nullopt;
        }
        p.relocations.emplace_back(seg, off);
    }
    p.minExtraParagraphs = word(file, 0x0A);
    p.ss = word(file, 0x0E);
    p.sp = word(file, 0x10);
    p.ip = word(file, 0x14);
    p.cs = word(file, 0x16);
    uint32_t needed = (static_cast<uint32_t>(p.image.size()) + 15) / 16 + p.minExtraParagraphs;
    if (needed > kRoomParagraphs) {
        reason = "does not fit below A0000h (needs " + std::to_string(needed * 16) + " bytes, " +
                 std::to_string(kRoomParagraphs * 16) + " are free)";
        return std::nullopt;
    }
    return p;
}

std::optional<DosProgram> loadDosProgram(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "--dos-program '" + path + "': cannot be read";
        return std::nullopt;
    }
    // Anything larger than the whole of conventional memory cannot fit.
    std::vector<uint8_t> bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > 0xA0000 + 0x10000) break;
    }
    if (in.bad()) {
        error = "--dos-program '" + path + "': cannot be read";
        return std::nullopt;
    }
    std::string reason;
    auto program = parseDosProgram(bytes, path, reason);
    if (!program) error = "--dos-program '" + path + "': " + reason;
    return program;
}

}  // namespace sim
