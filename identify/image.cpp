// What the bytes of one dump are: the chip inside repeats or an empty half,
// an option ROM at the top of a larger chip, a BIOS or flash image and the
// option ROMs inside it, or no ROM image at all.
#include "identify/found.h"

#include <sha1.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "identify/identify.h"
#include "sim/hex.h"
#include "sim/images.h"
#include "sim/memory.h"

namespace app::identify {

namespace {

constexpr size_t kFlashBiosSize = 0x10000;
constexpr size_t kOptionRomSpace = sim::kOptionRomLimit - sim::kOptionRomBase;

bool isPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::string sha1Of(const uint8_t* bytes, size_t n) {
    SHA1_CTX ctx;
    SHA1Init(&ctx);
    SHA1Update(&ctx, bytes, n);
    char digest[SHA1_DIGEST_STRING_LENGTH];
    SHA1End(&ctx, digest);
    return digest;
}

// A fresh result for the same file or member.
Found sameFile(const Found& f, std::optional<size_t> offset) {
    Found fresh;
    fresh.name = f.name;
    fresh.path = f.path;
    fresh.member = f.member;
    fresh.parts = f.parts;
    fresh.offset = offset;
    fresh.address = f.address;
    fresh.size = f.size;
    fresh.fileCrc32 = f.fileCrc32;
    fresh.sha1 = f.sha1;
    return fresh;
}

void notARom(Found& f, size_t n) {
    f = sameFile(f, f.offset);
    f.kind = "not a ROM image";
    f.kindLine = "not a ROM image";
    f.imageSize = n;
}

// Each option ROM in a BIOS image, as the BIOS's own scan would find it:
// 55h AAh on a 2 KB boundary, with a size byte that fits the image below
// the BIOS's last 8 KB. origin is the file offset of bytes[0].
void optionRomsInside(const Found& base, const uint8_t* bytes, size_t n, size_t origin, std::vector<Found>& results) {
    const size_t end = n > 8192 ? n - 8192 : 0;
    for (size_t at = 0; at + 3 <= end;) {
        const size_t declared = bytes[at + 2] * 512u;
        if (bytes[at] != 0x55 || bytes[at + 1] != 0xAA || declared == 0 || at + declared > end) {
            at += 2048;
            continue;
        }
        Found rom = sameFile(base, origin + at);
        optionRom(rom, bytes + at, declared);
        rom.address = static_cast<uint32_t>(sim::kMemorySize - n + at);
        rom.kindLine = "option ROM (55h AAh) at offset " + sim::hex(static_cast<uint32_t>(origin + at), 5) + "h";
        rom.notes.push_back("at " + sim::hex(*rom.address, 5) + "h when the image ends at FFFFFh");
        results.push_back(rom);
        // The scan goes on behind the ROM.
        at += (declared + 2047) / 2048 * 2048;
    }
}

// What a block of bytes is; a BIOS image gives its BIOS first, then each
// option ROM found inside it.
std::vector<Found> classify(const Found& base, const uint8_t* bytes, size_t n, size_t origin = 0) {
    std::vector<Found> results;
    Found f = base;
    const bool romAtStart = n >= 2 && bytes[0] == 0x55 && bytes[1] == 0xAA;
    // An option ROM at the start is part of a BIOS image only when it
    // leaves the last 8 KB to the BIOS.
    const bool maybeBios = !romAtStart || n > kFlashBiosSize || (n >= 3 && bytes[2] != 0 && bytes[2] * 512u + 8192 <= n);
    if (maybeBios && n <= kIdentifyMaxSize) {
        // Over 64 KB, a flash image: its last 64 KB end at FFFFFh.
        const size_t biosPart = std::min(n, kFlashBiosSize);
        bios(f, bytes + n - biosPart, biosPart);
        // Behind an option ROM, only a BIOS that is known or has a far jump
        // at its reset vector: a short or near jump there may be the ROM's
        // own code.
        if (romAtStart && n <= kFlashBiosSize && !f.identified && bytes[n - 16] != 0xEA) f.looksLikeBios = false;
        if (f.looksLikeBios) {
            if (n > kFlashBiosSize) {
                f.kindLine = "motherboard BIOS, " + bytesText(n) + ", ends at FFFFFh";
                f.imageSize = n;
                f.notes.push_back("over 64 KB: its last 64 KB are at F0000h-FFFFFh");
            }
            results.push_back(f);
            optionRomsInside(base, bytes, n, origin, results);
            return results;
        }
        f = base;
    }
    if (romAtStart && n <= kOptionRomSpace)
        optionRom(f, bytes, n);
    else
        notARom(f, n);
    results.push_back(f);
    return results;
}

bool allBytes(const uint8_t* p, size_t n, uint8_t value) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

// The part of a dump that holds the chip: the block that a chip read as a
// larger part repeats, or the lower part when the rest is empty (a smaller
// chip in a larger socket). Never below the size an option ROM declares.
size_t chipSize(const uint8_t* bytes, size_t n, std::vector<std::string>& notes) {
    size_t minimum = 2048;
    if (n >= 3 && bytes[0] == 0x55 && bytes[1] == 0xAA)
        while (minimum < bytes[2] * 512u) minimum *= 2;
    if (!isPowerOfTwo(n) || n <= minimum) return n;
    size_t block = n;
    for (;;) {
        size_t period = 0;
        for (size_t p = minimum; p < block && period == 0; p *= 2) {
            bool repeats = true;
            for (size_t i = p; i < block && repeats; i += p) repeats = std::memcmp(bytes, bytes + i, p) == 0;
            if (repeats) period = p;
        }
        if (period != 0) {
            notes.push_back(std::to_string(block / period) + " copies of " + aOrAn(kbText(period)) + " image");
            block = period;
            continue;
        }
        size_t half = block / 2;
        if (half < minimum) break;
        const bool ff = allBytes(bytes + half, half, 0xFF), zero = !ff && allBytes(bytes + half, half, 0x00);
        if (!ff && !zero) break;
        size_t lower = half;
        while (lower / 2 >= minimum && allBytes(bytes + lower / 2, lower / 2, ff ? 0xFF : 0x00)) lower /= 2;
        notes.push_back("upper " + kbText(block - lower) + " all " + (ff ? "FFh" : "00h")
                        + " (a smaller chip in a larger socket): identified by its first " + kbText(lower));
        block = lower;
    }
    return block;
}

// An option ROM burnt at the top of a larger chip, below it nothing but
// FFh or 00h: where it begins, else 0.
size_t romAtTop(const uint8_t* bytes, size_t n, std::vector<std::string>& notes) {
    if (!isPowerOfTwo(n) || n < 4096) return 0;
    const uint8_t fill = bytes[0];
    if ((fill != 0xFF && fill != 0x00) || !allBytes(bytes, n / 2, fill)) return 0;
    size_t upper = n / 2;
    while (upper / 2 >= 2048 && allBytes(bytes + n - upper, upper / 2, fill)) upper /= 2;
    if (bytes[n - upper] != 0x55 || bytes[n - upper + 1] != 0xAA) return 0;
    notes.push_back("lower " + kbText(n - upper) + " all " + (fill == 0xFF ? "FFh" : "00h")
                    + " (an image burnt at the top of a larger chip): identified by its last " + kbText(upper));
    return n - upper;
}

}  // namespace

std::vector<Found> identifyBytes(Found base, const std::vector<uint8_t>& bytes) {
    base.size = bytes.size();
    // zlib's CRC-32, the same as the probe's, works on several bytes at a time.
    base.fileCrc32 = sim::hex(static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))), 8);
    base.sha1 = sha1Of(bytes.data(), bytes.size());
    std::vector<std::string> notes = base.notes;
    const size_t given = notes.size();  // a pair's notes
    base.notes.clear();
    size_t chip = chipSize(bytes.data(), bytes.size(), notes);
    size_t start = 0;
    if (chip == bytes.size() && (start = romAtTop(bytes.data(), bytes.size(), notes)) != 0)
        chip = chipSize(bytes.data() + start, bytes.size() - start, notes);
    std::vector<Found> results = classify(base, bytes.data() + start, chip, start);
    if (chip != bytes.size() && results[0].kind == "not a ROM image") {
        // What was left is no ROM either: say so of the whole file.
        results = classify(base, bytes.data(), bytes.size());
        notes.resize(given);
    }
    // A chip that the table names as part of a BIOS may still look like
    // one alone; its CRC-32 says more than its shape.
    if (!results[0].identified && (results[0].kind == "not a ROM image" || results[0].kind == "motherboard BIOS")) {
        Found part = sameFile(results[0], std::nullopt);
        part.imageSize = bytes.size();
        if (publicPart(part)) results = {part};
    }
    results[0].notes.insert(results[0].notes.begin(), notes.begin(), notes.end());
    return results;
}

}  // namespace app::identify
