// Archive and compressed forms by their magic numbers. A ROM image may
// begin with any bytes, so each test asks for more than two of them: a
// header's own checksum where the form has one.
#include <cstring>

#include "identify/archive.h"
#include "identify/identify.h"

namespace app::identify {

namespace {

bool at(const std::vector<uint8_t>& b, size_t offset, const char* magic, size_t n) {
    return b.size() >= offset + n && std::memcmp(b.data() + offset, magic, n) == 0;
}

uint32_t le16(const std::vector<uint8_t>& b, size_t i) { return b[i] | b[i + 1] << 8; }

uint32_t le32(const std::vector<uint8_t>& b, size_t i) { return le16(b, i) | static_cast<uint32_t>(le16(b, i + 2)) << 16; }

// ZIP's CRC-32, which ARJ's headers carry too.
uint32_t crc32Of(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A level 0 or 1 LHA header: "-lh5-" after its size and a sum of its bytes.
bool lha(const std::vector<uint8_t>& b) {
    if (b.size() < 24 || b[2] != '-' || b[6] != '-' || (b[3] != 'l' && b[3] != 'p')) return false;
    if (b[20] == 2) return le16(b, 0) >= 26 && b.size() >= le16(b, 0);  // level 2: its size in two bytes
    const size_t size = b[0];
    if (size < 22 || b.size() < 2 + size) return false;
    uint8_t sum = 0;
    for (size_t i = 2; i < 2 + size; ++i) sum = static_cast<uint8_t>(sum + b[i]);
    return sum == b[1];
}

// An ARJ main header: 60h EAh, its size, and a CRC-32 of it behind it.
bool arj(const std::vector<uint8_t>& b) {
    if (b.size() < 8 || b[0] != 0x60 || b[1] != 0xEA) return false;
    const size_t size = le16(b, 2);
    return size >= 30 && size <= 2600 && b.size() >= 8 + size && crc32Of(b.data() + 4, size) == le32(b, 4 + size);
}

// A tar header of before POSIX has no magic, only the sum of its bytes.
bool tar(const std::vector<uint8_t>& b) {
    if (b.size() < 512) return false;
    if (at(b, 257, "ustar", 5)) return true;
    if (b[0] == 0) return false;
    unsigned sum = 0, stored = 0;
    for (size_t i = 0; i < 512; ++i) sum += i >= 148 && i < 156 ? ' ' : b[i];
    size_t i = 148;
    while (i < 156 && b[i] == ' ') ++i;
    const size_t digits = i;
    while (i < 156 && b[i] >= '0' && b[i] <= '7') stored = stored * 8 + (b[i++] - '0');
    return i > digits && (i == 156 || b[i] == 0 || b[i] == ' ') && stored == sum;
}

// SEA's ARC and its PAK extensions: 1Ah, a method, a file name of up to
// 12 characters ending in a zero byte.
bool arc(const std::vector<uint8_t>& b) {
    if (b.size() < 29 || b[0] != 0x1A || b[1] == 0 || b[1] > 11) return false;
    size_t n = 0;
    while (n < 13 && b[2 + n] > ' ' && b[2 + n] < 0x7F) ++n;
    return n > 0 && n < 13 && b[2 + n] == 0;
}

}  // namespace

std::optional<ArchiveForm> archiveForm(const std::vector<uint8_t>& b) {
    // clang-format off
    if (at(b, 0, "PK\3\4", 4) || at(b, 0, "PK\5\6", 4) || at(b, 0, "PK\7\10PK", 6))
                                                        return ArchiveForm{"ZIP", "a", "ZIP archive", true};
    if (at(b, 0, "7z\xBC\xAF\x27\x1C", 6))                return ArchiveForm{"7z", "a", "7z archive", true};
    if (at(b, 0, "Rar!\x1A\x07", 6))                     return ArchiveForm{"RAR", "a", "RAR archive", true};
    if (at(b, 0, "MSCF\0\0\0\0", 8))                     return ArchiveForm{"CAB", "a", "CAB archive", true};
    if (lha(b))                                          return ArchiveForm{"LHA", "an", "LHA archive", true};
    if (tar(b))                                          return ArchiveForm{"tar", "a", "tar archive", true};
    if (at(b, 0x8001, "CD001\1", 6))                     return ArchiveForm{"ISO 9660", "an", "ISO 9660 image", true};
    if (at(b, 0, "\x1F\x8B\x08", 3))                     return ArchiveForm{"gzip", "a", "gzip file", true};
    if (at(b, 0, "BZh", 3) && b.size() >= 10 && b[3] >= '1' && b[3] <= '9'
        && (at(b, 4, "\x31\x41\x59\x26\x53\x59", 6) || at(b, 4, "\x17\x72\x45\x38\x50\x90", 6)))
                                                         return ArchiveForm{"bzip2", "a", "bzip2 file", true};
    if (at(b, 0, "\xFD" "7zXZ\0", 6))                    return ArchiveForm{"xz", "an", "xz file", true};
    if (at(b, 0, "LZIP", 4) && b.size() >= 5 && b[4] == 1) return ArchiveForm{"lzip", "an", "lzip file", true};
    if (at(b, 0, "\x28\xB5\x2F\xFD", 4))                  return ArchiveForm{"zstd", "a", "zstd file", true};
    if (arj(b))                                          return ArchiveForm{"ARJ", "an", "ARJ archive", false};
    if (at(b, 0, "ZOO ", 4) && at(b, 20, "\xDC\xA7\xC4\xFD", 4))
                                                         return ArchiveForm{"ZOO", "a", "ZOO archive", false};
    if (at(b, 7, "**ACE**", 7))                          return ArchiveForm{"ACE", "an", "ACE archive", false};
    if (arc(b))                                          return ArchiveForm{"ARC", "an", "ARC archive", false};
    // clang-format on
    return std::nullopt;
}

std::string formText(const ArchiveForm& form) { return std::string(form.article) + " " + form.what; }

std::string unreadableForm(const ArchiveForm& form) {
    return formText(form) + ": hdcprobe cannot open " + form.name + " archives; unpack it first and name what it holds";
}

std::string tooLarge(const char* after) { return std::string("too large for a ROM image: over 1 MB") + after; }

}  // namespace app::identify
