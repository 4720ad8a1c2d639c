/*
 * Turns the bytes of a DOS executable into a DosProgram ready to be copied into memory, or into a
 * sentence saying why it cannot run. loadDosProgram reads a bounded start of the file, takes the
 * full size from stat and hands both to parseDosProgram. That tells .COM from .EXE, checks the
 * header fields against each other and the size, and cuts out the load module. Relocations are
 * checked and listed here, not applied. Nothing is kept between calls.
 */
#include "emulator/dosprogram.h"

#include <sys/stat.h>


#include "sim/hostio.h"
#include "sim/images.h"
#include "sim/text.h"

namespace sim {

namespace {

// Little-endian and without a bounds check: callers first prove that at + 1 lies inside the
// vector, as the 28-byte and relocation table checks below do.
uint16_t word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

bool endsWithCom(const std::string& name) { return name.size() >= 4 && upperCase(name.substr(name.size() - 4)) == ".COM"; }

// Paragraphs between the start of the load module and the end of RAM.
constexpr uint32_t kRoomParagraphs = kDosMemoryTop - (kDosPspSegment + 0x10);

}  // namespace

std::optional<DosProgram> parseDosProgram(const std::vector<uint8_t>& file, const std::string& name, std::string& reason,
                                          std::optional<uint64_t> fileSize) {
    const uint64_t size = fileSize ? *fileSize : file.size();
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
        if (size > 0xFF00 - 2) {
            reason = "too large for a .COM program (" + std::to_string(size) + " bytes, at most 65278)";
            return std::nullopt;
        }
        p.image = file;
        p.file = file;
        // The image begins right after the 256-byte PSP, and cs and ss stay 0. The largest image
        // allowed, 65278 bytes, ends at 0x100 + 65278 = 0xFFFE, just where the stack pointer
        // starts.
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
    // With no pages, the subtraction below could wrap around to a huge module end.
    if (pages == 0 || lastPageBytes >= 512) {
        reason = "not a DOS program (its MZ header gives an impossible size)";
        return std::nullopt;
    }
    // A last page count of 0 means the last page is full: 3 pages give 1536 bytes, but 3 pages
    // with 100 in the last give 1536 - 412 = 1124.
    uint32_t moduleEnd = pages * 512u - (lastPageBytes ? 512u - lastPageBytes : 0u);
    // Compared with the whole file's size, not the bytes read, so that a truncated read of a big
    // program still reaches the memory check and its clearer message.
    if (moduleEnd > size || headerBytes > moduleEnd || headerBytes < 28) {
        reason = "not a DOS program (its MZ header does not match the file: " + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    if (relocationTable + relocationCount * 4u > headerBytes) {
        reason = "not a DOS program (its relocation table lies outside the header)";
        return std::nullopt;
    }
    // Told from the header alone: file holds only the start of a program
    // too large to load.
    uint32_t needed = (moduleEnd - headerBytes + 15) / 16 + word(file, 0x0A);
    if (needed > kRoomParagraphs) {
        reason = "does not fit below A0000h (needs " + std::to_string(needed * 16) + " bytes, "
                 + std::to_string(kRoomParagraphs * 16) + " are free)";
        return std::nullopt;
    }
    // Must come before the copy, whose iterators would otherwise run past the bytes held.
    if (moduleEnd > file.size()) {
        reason = "not a DOS program (its MZ header is too large to load)";
        return std::nullopt;
    }
    p.exe = true;
    p.file = file;
    p.image.assign(file.begin() + headerBytes, file.begin() + moduleEnd);
    for (uint32_t i = 0; i < relocationCount; ++i) {
        // The table stores the offset first, while the pair holds the segment first. Segment 0010h
        // with offset 0004h is byte 104h of the image, and both bytes of that word must lie inside
        // it.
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
    return p;
}

std::optional<DosProgram> loadDosProgram(const std::string& path, std::string& error) {
    // Anything larger than the whole of conventional memory cannot fit.
    const size_t limit = 0xA0000 + 0x10000;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readFileStart(path, limit, bytes, why)) {
        error = "--dos-program " + quotedName(path) + ": cannot be read"
                + (why.find("FIFO") != std::string::npos ? ": " + why : "");
        return std::nullopt;
    }
    // The whole file's size, for the messages: only its start was read.
    struct stat st {};
    std::optional<uint64_t> size;
    // Only a regular file's st_size is used; otherwise size stays empty and the parser goes by the
    // bytes read.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<uint64_t>(st.st_size);
    if (!size && bytes.size() > limit) {
        // A pipe, read only as far as a program could reach.
        error = "--dos-program " + quotedName(path) + ": too large: over " + std::to_string(limit)
                + " bytes, more than fits below A0000h";
        return std::nullopt;
    }
    std::string reason;
    auto program = parseDosProgram(bytes, path, reason, size);
    if (!program) error = "--dos-program " + quotedName(path) + ": " + reason;
    return program;
}

}  // namespace sim
