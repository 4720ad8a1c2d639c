/*
 * Builds ROM images from filler, a few recognisable fields and a marker text, and bends them to a
 * wanted CRC-32 and, for option ROMs, a wanted 8-bit sum. Each builder records the ranges it has
 * filled, then looks for free bytes to spend on the corrections. The CRC is met by running its
 * register forwards to the patch and backwards from the target, so the corrections have to come
 * after all other content.
 */
#include "sim/standin.h"

#include <array>
#include <stdexcept>

namespace sim {

namespace {

// Built once, on first use. Entry 80h shows the rule: seven plain shifts bring it down to 1, and
// the eighth step shifts that out and leaves EDB88320h.
const std::array<uint32_t, 256>& table() {
    static const std::array<uint32_t, 256> t = [] {
        std::array<uint32_t, 256> r{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            r[n] = c;
        }
        return r;
    }();
    return t;
}

// Table index by the top byte of its entry (the top bytes are all distinct).
const std::array<uint8_t, 256>& indexByTop() {
    static const std::array<uint8_t, 256> r = [] {
        std::array<uint8_t, 256> x{};
        for (int n = 0; n < 256; ++n) x[table()[n] >> 24] = static_cast<uint8_t>(n);
        return x;
    }();
    return r;
}

// Shifting right puts zeros into the top byte, so the new top byte comes from the table entry
// alone. That is what makes unstep possible.
uint32_t step(uint32_t reg, uint8_t b) { return table()[(reg ^ b) & 0xFF] ^ (reg >> 8); }

// The register before a byte, given the register after it.
uint32_t unstep(uint32_t after, uint8_t b) {
    // The top byte names the entry that step used. Taking the entry out again leaves the old
    // register's upper three bytes, and its low byte is the index XOR the data byte.
    uint8_t idx = indexByTop()[after >> 24];
    return ((after ^ table()[idx]) << 8) | static_cast<uint8_t>(idx ^ b);
}

const char kMarker[] = "HDCPROBE stand-in image";

// Ranges are half-open, so neighbours do not collide: 0 to 4 and 4 to 8 fail the test 4 < 4.
bool overlaps(size_t a, size_t alen, size_t b, size_t blen) { return a < b + blen && b < a + alen; }

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

uint32_t crc32Of(const uint8_t* bytes, size_t n) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) reg = step(reg, bytes[i]);
    return reg ^ 0xFFFFFFFFu;
}

// The old contents of the four bytes do not matter, as they are never read. The range check comes
// before any write, so a throw leaves the data unchanged.
void forceCrc32(std::vector<uint8_t>& data, size_t begin, size_t end, size_t patchAt, uint32_t target) {
    if (!(begin <= patchAt && patchAt + 4 <= end && end <= data.size()))
        throw std::invalid_argument("CRC patch outside its range");
    uint32_t before = 0xFFFFFFFFu;
    for (size_t i = begin; i < patchAt; ++i) before = step(before, data[i]);
    uint32_t after = target ^ 0xFFFFFFFFu;
    // Runs from the end towards the patch and stops just behind it, giving the register that the
    // patch must produce.
    for (size_t i = end; i > patchAt + 4; --i) after = unstep(after, data[i - 1]);
    // Four bytes x taken from register s give the same register as four
    // zero bytes taken from s ^ x (little-endian), so undo four zero steps.
    for (int k = 0; k < 4; ++k) after = unstep(after, 0);
    uint32_t x = after ^ before;
    for (int k = 0; k < 4; ++k) data[patchAt + k] = static_cast<uint8_t>(x >> (8 * k));
}

// On failure the result is an empty vector, and the reason goes to error unless that is null.
std::vector<uint8_t> makeBiosStandIn(const BiosStandIn& params, std::string* error) {
    if (params.size == 0 || params.size > 0x10000) {
        setError(error, "a BIOS image is 1 byte to 64 KB");
        return {};
    }
    std::vector<uint8_t> img(params.size, 0xFF);
    // Positions relative to the image; the last 8 KB start at FE000h.
    const long last8k = static_cast<long>(params.size) - 8192;
    // Turns a physical address into an index, with the image ending at FFFFFh. In an 8192-byte
    // image FFFF0h becomes 8192 - 16 = 8176; an address below the image comes out negative, which
    // place refuses.
    auto at = [&](uint32_t physical) { return static_cast<long>(params.size) - static_cast<long>(0x100000 - physical); };
    struct Used {
        long pos;
        size_t len;
    };
    std::vector<Used> used;
    // Checks only the image's bounds, not earlier placements, so a later one overwrites what it
    // meets. The recorded range keeps the marker and the CRC patch away.
    auto place = [&](long pos, const std::string& bytes, const char* what) {
        if (pos < 0 || pos + static_cast<long>(bytes.size()) > static_cast<long>(params.size)) {
            setError(error, std::string(what) + " does not fit into the image");
            return false;
        }
        for (size_t i = 0; i < bytes.size(); ++i) img[pos + i] = static_cast<uint8_t>(bytes[i]);
        used.push_back({pos, bytes.size()});
        return true;
    };
    // The reset vector at FFFF0h: JMP F000:E05B, as the IBM BIOSes have it.
    if (params.size >= 16) place(at(0xFFFF0), std::string("\xEA\x5B\xE0\x00\xF0", 5), "reset vector");
    if (params.modelByte && !place(at(0xFFFFE), std::string(1, static_cast<char>(*params.modelByte)), "model byte"))
        return {};
    // Eight characters from FFFF5h end at FFFFCh, short of the model byte at FFFFEh.
    if (params.dateText.size() > 8) {
        setError(error, "a BIOS date is at most 8 characters");
        return {};
    }
    if (!params.dateText.empty() && !place(at(0xFFFF5), params.dateText, "the date")) return {};
    if (!params.banner.empty() && !place(at(0xFE000 + params.bannerOffset), params.banner, "the banner")) return {};
    long markerPos = at(0xFE100);
    // The marker is optional: an image under 1F00h bytes, or one with a field in that place, goes
    // without it and no error is set.
    bool markerFree = markerPos >= 0;
    for (const Used& u : used)
        if (overlaps(markerPos, sizeof kMarker - 1, u.pos, u.len)) markerFree = false;
    if (markerFree) place(markerPos, kMarker, "marker");
    if (params.crc) {
        if (last8k < 0) {
            setError(error, "a forced CRC-32 needs an image of at least 8 KB");
            return {};
        }
        // Any four free bytes of the last 8 KB will do.
        long patch = -1;
        // The search starts in the middle of the last 8 KB, at FF000h, and takes the first free
        // group of four.
        for (long p = last8k + 0x1000; p + 4 <= static_cast<long>(params.size) && patch < 0; p += 4) {
            bool free = true;
            for (const Used& u : used)
                if (overlaps(p, 4, u.pos, u.len)) free = false;
            if (free) patch = p;
        }
        if (patch < 0) {
            setError(error, "no room left to force the CRC-32");
            return {};
        }
        forceCrc32(img, static_cast<size_t>(last8k), params.size, static_cast<size_t>(patch), *params.crc);
    }
    return img;
}

std::vector<uint8_t> makeOptionRomStandIn(const OptionRomStandIn& params, std::string* error) {
    const size_t declared = params.sizeByte * 512u;
    // An explicit image size wins over the declared one, and with neither the image is 512 bytes.
    // The minimum of 3 leaves room for the header written below.
    size_t size = params.imageSize != 0 ? params.imageSize : (declared != 0 ? declared : 512);
    if (size < 3) size = 3;
    std::vector<uint8_t> img(size, 0xFF);
    img[0] = 0x55;
    img[1] = 0xAA;
    img[2] = params.sizeByte;
    struct Used {
        size_t pos;
        size_t len;
    };
    std::vector<Used> used{{0, 3}};
    if (size >= 5) {
        // The entry point: a short jump over the header, as ROMs begin.
        img[3] = 0xEB;
        img[4] = 0x7E;
        used.push_back({3, 2});
    }
    if (!params.text.empty()) {
        // The text may cover the jump at offsets 3 and 4, but not the signature and size byte.
        if (params.textOffset < 3 || params.textOffset + params.text.size() > size) {
            setError(error, "the ROM text does not fit into the image");
            return {};
        }
        for (size_t i = 0; i < params.text.size(); ++i) img[params.textOffset + i] = static_cast<uint8_t>(params.text[i]);
        used.push_back({params.textOffset, params.text.size()});
    }
    size_t markerPos = 0x100;
    bool markerFree = markerPos + sizeof kMarker - 1 <= size;
    for (const Used& u : used)
        if (overlaps(markerPos, sizeof kMarker - 1, u.pos, u.len)) markerFree = false;
    if (markerFree) {
        for (size_t i = 0; i + 1 < sizeof kMarker; ++i) img[markerPos + i] = static_cast<uint8_t>(kMarker[i]);
        used.push_back({markerPos, sizeof kMarker - 1});
    }
    auto freeSlot = [&](size_t from, size_t limit, size_t len, const std::vector<Used>& taken) -> long {
        for (size_t p = from; p + len <= limit; ++p) {
            bool free = true;
            for (const Used& u : taken)
                if (overlaps(p, len, u.pos, u.len)) free = false;
            if (free) return static_cast<long>(p);
        }
        return -1;
    };
    // An image shorter than it declares is summed only as far as it goes.
    const size_t sumCount = declared < size ? declared : size;
    auto sum8 = [&]() {
        unsigned s = 0;
        for (size_t i = 0; i < sumCount; ++i) s += img[i];
        return static_cast<uint8_t>(s);
    };
    if (!params.crc) {
        if (params.zeroChecksum && sumCount > 0) {
            // Looks in the last 16 summed bytes. If the byte is FFh and the sum 2Ah, it becomes
            // FFh - 2Ah = D5h, which brings the sum to 00.
            long fix = freeSlot(sumCount > 16 ? sumCount - 16 : 3, sumCount, 1, used);
            if (fix < 0) {
                setError(error, "no room left for the checksum byte");
                return {};
            }
            img[fix] = static_cast<uint8_t>(img[fix] - sum8());
        }
        return img;
    }
    // At most 8 KB enter the CRC: a size byte of 20h declares 16384 bytes, of which the first 8192
    // count.
    const size_t crcCount = (params.sizeByte > 16 ? 16 : params.sizeByte) * 512u;
    if (crcCount < 8 || crcCount > size) {
        setError(error, "a forced CRC-32 needs the declared bytes in the image");
        return {};
    }
    long patch = freeSlot(crcCount / 2, crcCount, 4, used);
    if (patch < 0) {
        setError(error, "no room left to force the CRC-32");
        return {};
    }
    used.push_back({static_cast<size_t>(patch), 4});
    if (!params.zeroChecksum) {
        forceCrc32(img, 0, crcCount, static_cast<size_t>(patch), *params.crc);
        // A stand-in for a bad ROM should not come out right by chance.
        if (sum8() == 0) {
            long other = freeSlot(3, crcCount, 1, used);
            if (other >= 0) img[other] ^= 0x01;
            // The flipped byte lies within the CRC range, so the patch has to be worked out again.
            forceCrc32(img, 0, crcCount, static_cast<size_t>(patch), *params.crc);
        }
        return img;
    }
    if (sumCount > crcCount) {
        // The checksum reaches past the CRC: fix it there.
        forceCrc32(img, 0, crcCount, static_cast<size_t>(patch), *params.crc);
        // This byte lies behind the CRC range, so changing it leaves the forced CRC intact.
        long fix = freeSlot(crcCount, sumCount, 1, used);
        if (fix < 0) {
            setError(error, "no room left for the checksum byte");
            return {};
        }
        img[fix] = static_cast<uint8_t>(img[fix] - sum8());
        return img;
    }
    // Both inside the same bytes: two free bytes right behind the patch
    // take values until the forced patch leaves a sum of 00. With the CRC
    // register known on both sides of those six bytes, each try is cheap.
    used.pop_back();
    // The four-byte reservation was dropped first, since this six-byte slot takes its place: four
    // patch bytes, then the two that are varied.
    long slot = freeSlot(crcCount / 2, crcCount, 6, used);
    if (slot < 0) {
        setError(error, "no room left for the checksum byte");
        return {};
    }
    const size_t p = static_cast<size_t>(slot);
    uint32_t before = 0xFFFFFFFFu;
    for (size_t i = 0; i < p; ++i) before = step(before, img[i]);
    uint32_t behind = *params.crc ^ 0xFFFFFFFFu;
    for (size_t i = crcCount; i > p + 6; --i) behind = unstep(behind, img[i - 1]);
    // Sums everything outside the slot once, so that a try adds just six bytes. Here sumCount
    // equals crcCount, so the whole slot is within the sum.
    unsigned rest = 0;
    for (size_t i = 0; i < sumCount; ++i)
        if (i < p || i >= p + 6) rest += img[i];
    for (int va = 0; va < 256; ++va)
        for (int vb = 0; vb < 256; ++vb) {
            // Undone in reverse order: vb is the last byte of the slot, so it goes first. The four
            // zero steps then give the patch as in forceCrc32.
            uint32_t reg = unstep(unstep(behind, static_cast<uint8_t>(vb)), static_cast<uint8_t>(va));
            for (int k = 0; k < 4; ++k) reg = unstep(reg, 0);
            uint32_t x = reg ^ before;
            unsigned total = rest + static_cast<unsigned>(va + vb);
            for (int k = 0; k < 4; ++k) total += (x >> (8 * k)) & 0xFF;
            // Only the low byte counts: a total of 300h is accepted, 301h is not.
            if ((total & 0xFF) != 0) continue;
            for (int k = 0; k < 4; ++k) img[p + k] = static_cast<uint8_t>(x >> (8 * k));
            img[p + 4] = static_cast<uint8_t>(va);
            img[p + 5] = static_cast<uint8_t>(vb);
            return img;
        }
    setError(error, "cannot meet both the CRC-32 and a zero checksum");
    return {};
}

}  // namespace sim
