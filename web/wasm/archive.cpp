// The page's archive reader, in place of the host's libarchive: ZIP
// archives (their list of members read here, stored members copied and
// deflated ones inflated by the page's script, fflate, each checked
// against the archive's CRC-32), gzip files (inflated by fflate, their
// CRC-32 and size checked) and tar archives, alone or inside a gzip file,
// with the host's names and reasons where a member cannot be read; any
// other form is said not to be read here.
#include "identify/archive.h"

#include <emscripten.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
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

// Inflates a whole gzip file (each of its members) into the page's own
// memory: the count of bytes, or -1 when it ends early, -2 when it cannot
// be decompressed, -3 when it holds more than the page takes; -4 when it
// has more than one member. gunzippedInto then copies them.
// clang-format off
EM_JS(int, gunzip, (const uint8_t* from, int n, int cap), {
    let total = 0, over = false, members = 1;
    const chunks = [];
    try {
        const inflater = new fflate.Gunzip(function(chunk) {
            if (over) return;
            if (total + chunk.length > cap) { over = true; return; }
            chunks.push(chunk);
            total += chunk.length;
        });
        inflater.onmember = function() { ++members; };
        const slice = 65536;
        for (let at = 0; at < n && !over; at += slice)
            inflater.push(HEAPU8.slice(from + at, from + Math.min(n, at + slice)), at + slice >= n);
    } catch (e) {
        return over ? -3 : e.code === 0 ? -1 : -2;
    }
    if (over) return -3;
    Module.gunzipped = chunks;
    return members > 1 ? -4 - total : total;
});

EM_JS(void, gunzippedInto, (uint8_t* out), {
    let at = out;
    for (const chunk of Module.gunzipped) {
        HEAPU8.set(chunk, at);
        at += chunk.length;
    }
    Module.gunzipped = null;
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

// What inflating a gzip file (up to kGzipCheckedMax) gave: its bytes, or
// why there are none.
bool gunzipped(const std::vector<uint8_t>& gz, std::vector<uint8_t>& out, std::string& fault) {
    int n = gunzip(gz.data(), static_cast<int>(gz.size()), static_cast<int>(kGzipCheckedMax));
    if (n == -1) fault = "a damaged gzip file: it ends early";
    if (n == -2) fault = "a damaged gzip file: it cannot be decompressed";
    if (n == -3) fault = "a gzip file of over " + std::to_string(kGzipCheckedMax >> 20) + " MB: the page cannot open it";
    if (n < 0 && n > -4) return false;
    const bool several = n <= -4;
    out.resize(static_cast<size_t>(several ? -4 - n : n));
    gunzippedInto(out.data());
    // The trailer of a file of one member: its CRC-32 and size, at its end
    // or before zeros that pad it. One of several members goes unchecked.
    if (several || gz.size() < 18) return true;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size())));
    const uint32_t size = static_cast<uint32_t>(out.size());
    for (size_t end = gz.size(); end >= 18; --end) {
        if (u32(gz, end - 8) == crc && u32(gz, end - 4) == size) return true;
        if (gz[end - 1] != 0) break;
    }
    if (u32(gz, gz.size() - 8) != crc)
        fault = "a damaged gzip file: its CRC-32 does not match its data";
    else
        fault = "a damaged gzip file: its size does not match its data";
    return fault.empty();
}

// The name in a gzip header, where it has one.
std::string gzipName(const std::vector<uint8_t>& gz) {
    if (gz.size() < 10 || !(gz[3] & 8)) return "";
    size_t at = 10;
    if (gz[3] & 4) at += 2 + (gz.size() >= 12 ? u16(gz, 10) : 0);
    std::string name;
    while (at < gz.size() && gz[at] != 0) name += static_cast<char>(gz[at++]);
    return at < gz.size() ? name : "";
}

// The one file of a gzip file that holds no tar, named as the host names
// it: its own name, else the archive's without its suffix.
std::string rawName(const std::string& archiveName, const std::string& own) {
    if (!own.empty() && own != "data") return own;
    std::string base = archiveName.substr(archiveName.rfind('/') + 1);
    for (const char* suffix : {".gz", ".tgz", ".bz2", ".xz", ".lz", ".zst", ".gzip"}) {
        const size_t n = std::strlen(suffix);
        if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) return base.substr(0, base.size() - n);
    }
    if (base == "-" || base.empty()) return "data";
    return base + ".out";
}

// A tar header: the sum of its bytes, the checksum field as blanks.
bool tarHeader(const std::vector<uint8_t>& b, size_t at) {
    if (at + 512 > b.size()) return false;
    unsigned sum = 0, stored = 0;
    for (size_t i = 0; i < 512; ++i) sum += i >= 148 && i < 156 ? ' ' : b[at + i];
    size_t i = 148;
    while (i < 156 && b[at + i] == ' ') ++i;
    const size_t digits = i;
    while (i < 156 && b[at + i] >= '0' && b[at + i] <= '7') stored = stored * 8 + (b[at + i++] - '0');
    return i > digits && stored == sum;
}

uint64_t octal(const std::vector<uint8_t>& b, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = at; i < at + n && b[i] != 0 && b[i] != ' '; ++i) v = v * 8 + (b[i] - '0');
    return v;
}

std::string field(const std::vector<uint8_t>& b, size_t at, size_t n) {
    std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    return s.substr(0, s.find('\0'));
}

// The members of a tar archive, as the host's library walks one: regular
// files only, under their long names where the archive gives them.
int readTar(const std::vector<uint8_t>& tar, const ArchiveForm& form, const MemberTaken& take, const MemberFault& fault) {
    const std::string damaged = std::string("a damaged ") + form.what;
    const bool compressed = std::strcmp(form.name, "tar") != 0;
    int named = 0, headers = 0;
    std::string longName;
    for (size_t at = 0;;) {
        if (at + 512 > tar.size()) break;
        bool zeros = true;
        for (size_t i = 0; i < 512 && zeros; ++i) zeros = tar[at + i] == 0;
        if (zeros) break;
        if (!tarHeader(tar, at)) {
            fault("",
                  damaged
                      + (headers == 0 ? (compressed ? ": it cannot be decompressed" : ": cannot read its list of members")
                         : compressed ? ": it ends early"
                                      : ": its list of members ends early"));
            break;
        }
        ++headers;
        const char type = static_cast<char>(tar[at + 156]);
        const uint64_t size = octal(tar, at + 124, 12);
        const size_t data = at + 512;
        at = data + static_cast<size_t>((size + 511) / 512 * 512);
        if (type == 'L') {
            if (data + size <= tar.size()) longName = field(tar, data, static_cast<size_t>(size));
            continue;
        }
        std::string name = longName;
        longName.clear();
        if (name.empty()) {
            name = field(tar, data - 512, 100);
            const std::string prefix = std::memcmp(&tar[data - 512 + 257], "ustar", 5) == 0
                                           ? field(tar, data - 512 + 345, 155)
                                           : "";
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        if (type != '0' && type != '\0' && type != '7') continue;
        ++named;
        if (size > kIdentifyMaxSize) {
            fault(name, tooLarge(" after decompression"));
            continue;
        }
        if (data + size > tar.size()) {
            fault(name, "damaged: the archive ends inside it");
            break;
        }
        take(name,
             std::vector<uint8_t>(tar.begin() + static_cast<long>(data), tar.begin() + static_cast<long>(data + size)));
    }
    return named;
}

// Each member read is also left for the page, which hands a BIOS or an
// option ROM among them to a report: the bytes in /members/N, the names
// in /members/names, each ended by a zero byte.
MemberTaken kept(const MemberTaken& take) {
    return [take](const std::string& name, const std::vector<uint8_t>& bytes) {
        static int count = 0;
        mkdir("/members", 0755);
        if (std::FILE* f = std::fopen(("/members/" + std::to_string(count++)).c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        if (std::FILE* f = std::fopen("/members/names", "ab")) {
            std::fwrite(name.c_str(), 1, name.size() + 1, f);
            std::fclose(f);
        }
        take(name, bytes);
    };
}

}  // namespace

// Of the other forms the host reads, none is read here: said so in one
// line, as the host says it of a form it does not read.
int readArchive(const std::string& name, const std::vector<uint8_t>& bytes, const ArchiveForm& form,
                const MemberTaken& given, const MemberFault& fault) {
    const MemberTaken take = kept(given);
    const std::string kind = form.name;
    if (kind == "ZIP") return readZip(bytes, take, fault);
    if (kind == "tar") return readTar(bytes, form, take, fault);
    if (kind == "gzip") {
        std::vector<uint8_t> inside;
        std::string wrong;
        if (!gunzipped(bytes, inside, wrong)) {
            fault("", wrong);
            return 0;
        }
        // A tar inside, else one file; zeros, as a ROM image may begin
        // with, are no tar.
        if (tarHeader(inside, 0)) return readTar(inside, form, take, fault);
        if (inside.size() > kIdentifyMaxSize) {
            fault(rawName(name, gzipName(bytes)), tooLarge(" after decompression"));
            return 1;
        }
        take(rawName(name, gzipName(bytes)), inside);
        return 1;
    }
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
