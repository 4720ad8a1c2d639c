// The page's archive reader, in place of the host's libarchive: of ZIP
// archives only, the list of members read here, stored members copied and
// deflated ones inflated by the page's script (fflate), each checked
// against the archive's CRC-32, with the host's reasons where a member
// cannot be read; any other form is said not to be read here.
#include "identify/archive.h"

#include <emscripten.h>
#include <zlib.h>

#include <utility>

#include "identify/identify.h"
#include "sim/images.h"

namespace app::identify {

namespace {

// Inflates raw deflate data into out, at most cap bytes; the count
// inflated, cap + 1 when there is more, -1 when the data are damaged.
// fflate is the page's own; in slices, so that a bomb stops early.
// clang-format off
EM_JS(int, inflateInto, (const uint8_t* from, int n, uint8_t* out, int cap), {
    let total = 0, over = false;
    try {
        const inflater = new fflate.Inflate(function(chunk) {
            if (over) return;
            if (total + chunk.length > cap) { over = true; return; }
            HEAPU8.set(chunk, out + total);
            total += chunk.length;
        });
        const slice = 16384;
        for (let at = 0; at < n && !over; at += slice)
            inflater.push(HEAPU8.slice(from + at, from + Math.min(n, at + slice)), at + slice >= n);
        if (n == 0) inflater.push(new Uint8Array(0), true);
    } catch (e) {
        return over ? cap + 1 : -1;
    }
    return over ? cap + 1 : total;
});
// clang-format on

uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

std::string unknownMethod(uint32_t method) {
    // clang-format off
    static const std::pair<uint32_t, const char*> names[] = {
        {1, "Shrink"}, {2, "Reduce"}, {3, "Reduce"}, {4, "Reduce"}, {5, "Reduce"}, {6, "Implode"},
        {9, "Deflate64"}, {10, "PKWARE DCL Implode"}, {12, "bzip2"}, {14, "LZMA"}, {18, "IBM TERSE"},
        {19, "IBM LZ77"}, {20, "Zstandard"}, {93, "Zstandard"}, {95, "XZ"}, {96, "JPEG"}, {97, "WavPack"},
        {98, "PPMd"},
    };
    // clang-format on
    if (method == 99) return "encrypted (AES): cannot be read";
    std::string what = "an unknown method";
    for (const auto& [number, name] : names)
        if (number == method) what = name;
    return "cannot be read: compressed with " + what + " (method " + std::to_string(method) + "), which "
           + (method == 12 || method == 14 || method == 95 || method == 98 ? "the page" : "hdcprobe") + " cannot decompress";
}

void member(const std::vector<uint8_t>& zip, size_t entry, const MemberTaken& take, const MemberFault& fault) {
    const uint32_t flags = u16(zip, entry + 8), method = u16(zip, entry + 10), crc = u32(zip, entry + 16);
    const size_t packed = u32(zip, entry + 20), size = u32(zip, entry + 24), local = u32(zip, entry + 42);
    const std::string name(zip.begin() + static_cast<long>(entry + 46),
                           zip.begin() + static_cast<long>(entry + 46 + u16(zip, entry + 28)));
    if (!name.empty() && name.back() == '/') return;
    if (flags & 1) return fault(name, "encrypted: cannot be read");
    if (size > kIdentifyMaxSize) return fault(name, tooLarge(" after decompression"));
    if (method != 0 && method != 8) return fault(name, unknownMethod(method));
    if (local + 30 > zip.size() || u32(zip, local) != 0x04034B50)
        return fault(name, "cannot be read: damaged or of an unknown method");
    const size_t data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
    if (data > zip.size() || packed > zip.size() - data)
        return fault(name, "cannot be read: its compressed data are damaged");
    std::vector<uint8_t> bytes;
    if (method == 0) {
        bytes.assign(zip.begin() + static_cast<long>(data), zip.begin() + static_cast<long>(data + packed));
    } else {
        bytes.resize(kIdentifyMaxSize + 1);
        int n = inflateInto(zip.data() + data, static_cast<int>(packed), bytes.data(), static_cast<int>(kIdentifyMaxSize));
        if (n < 0) return fault(name, "cannot be read: its compressed data are damaged");
        if (static_cast<size_t>(n) > kIdentifyMaxSize) return fault(name, tooLarge(" after decompression"));
        bytes.resize(static_cast<size_t>(n));
    }
    if (bytes.size() != size || crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) != crc)
        return fault(name, "damaged: its CRC does not match the archive's");
    take(name, bytes);
}


// The members of a ZIP archive; gives how many it named.
int readZip(const std::vector<uint8_t>& zip, const MemberTaken& take, const MemberFault& fault) {
    // The end record, at most a comment's 65535 bytes before the end.
    size_t end = zip.size() >= 22 ? zip.size() - 22 : zip.size();
    bool found = false;
    for (size_t tries = 0; zip.size() >= 22 && tries <= 65535; ++tries, --end) {
        if (u32(zip, end) == 0x06054B50) {
            found = true;
            break;
        }
        if (end == 0) break;
    }
    int named = 0;
    if (!found) {
        fault("", "a damaged ZIP archive: cannot read its list of members");
        return named;
    }
    const size_t count = u16(zip, end + 10), list = u32(zip, end + 16);
    size_t at = list;
    for (size_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || u32(zip, at) != 0x02014B50) {
            fault("", i == 0 ? "a damaged ZIP archive: cannot read its list of members"
                             : "a damaged ZIP archive: its list of members ends early");
            return named;
        }
        const size_t next = at + 46 + u16(zip, at + 28) + u16(zip, at + 30) + u16(zip, at + 32);
        if (next > zip.size()) {
            fault("", "a damaged ZIP archive: a member's entry cannot be read");
            return named;
        }
        const size_t nameLength = u16(zip, at + 28);
        if (nameLength == 0 || zip[at + 46 + nameLength - 1] != '/') ++named;
        member(zip, at, take, fault);
        at = next;
    }
    return named;
}

}  // namespace

// Of the other forms the host reads, none is read here: said so in one
// line, as the host says it of a form it does not read.
int readArchive(const std::string& name, const std::vector<uint8_t>& bytes, const ArchiveForm& form, const MemberTaken& take,
                const MemberFault& fault) {
    (void)name;
    if (std::string(form.name) == "ZIP") return readZip(bytes, take, fault);
    fault("", formText(form) + ": the page cannot open " + form.name + " files; unpack it first, or give it to "
                  "hdcprobe --identify");
    return 1;
}

int readArchive(const std::string& path, const ArchiveForm& form, const MemberTaken& take, const MemberFault& fault) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!sim::readFileStart(path, size_t(1) << 30, bytes, reason)) {
        fault("", reason);
        return 1;
    }
    return readArchive(path, bytes, form, take, fault);
}

}  // namespace app::identify
