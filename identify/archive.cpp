// The members of an archive through libarchive, each read up to the size a
// ROM image may have and checked by the library (CRCs, sizes), or why it
// cannot be. Only the readers of the forms that forms.cpp knows are
// enabled, and no filter that runs an outside program.
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "identify/archive.h"
#include "identify/identify.h"

namespace app::identify {

namespace {

using Archive = std::unique_ptr<struct archive, int (*)(struct archive*)>;

bool compressedForm(const ArchiveForm& form) {
    for (const char* name : {"gzip", "bzip2", "xz", "lzip", "zstd"})
        if (std::strcmp(form.name, name) == 0) return true;
    return false;
}

// A reader for the form; of a compressed one, for a tar inside or (raw)
// for one file.
Archive opened(const ArchiveForm& form, bool raw = false) {
    Archive a(archive_read_new(), archive_read_free);
    const std::string name = form.name;
    if (raw || compressedForm(form)) {
        archive_read_support_filter_gzip(a.get());
        archive_read_support_filter_bzip2(a.get());
        archive_read_support_filter_xz(a.get());
        archive_read_support_filter_lzip(a.get());
        archive_read_support_filter_zstd(a.get());
        // A tar inside, or one file (the raw reader takes what no tar is).
        if (!raw) archive_read_support_format_tar(a.get());
        archive_read_support_format_raw(a.get());
    } else if (name == "ZIP") {
        archive_read_support_format_zip(a.get());
    } else if (name == "7z") {
        archive_read_support_format_7zip(a.get());
    } else if (name == "RAR") {
        archive_read_support_format_rar(a.get());
        archive_read_support_format_rar5(a.get());
    } else if (name == "LHA") {
        archive_read_support_format_lha(a.get());
    } else if (name == "CAB") {
        archive_read_support_format_cab(a.get());
    } else if (name == "tar") {
        archive_read_support_format_tar(a.get());
    } else if (name == "ISO 9660") {
        archive_read_support_format_iso9660(a.get());
    }
    return a;
}

// "Truncated input file" as "truncated input file", for the middle of a line.
std::string message(struct archive* a) {
    const char* text = archive_error_string(a);
    std::string s = text ? text : "an unknown error";
    if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'a' && s[1] <= 'z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    while (!s.empty() && (s.back() == '\n' || s.back() == '.')) s.pop_back();
    return s;
}

// A ZIP method that the library does not decompress, by its number.
std::string unknownMethod(const std::string& m) {
    const char* const intro = "nsupported ZIP compression method (";
    const size_t at = m.find(intro);
    const int method = std::atoi(m.c_str() + at + std::strlen(intro));
    // clang-format off
    static const std::pair<int, const char*> names[] = {
        {1, "Shrink"}, {2, "Reduce"}, {3, "Reduce"}, {4, "Reduce"}, {5, "Reduce"}, {6, "Implode"},
        {9, "Deflate64"}, {10, "PKWARE DCL Implode"}, {18, "IBM TERSE"}, {19, "IBM LZ77"}, {96, "JPEG"},
        {97, "WavPack"},
    };
    // clang-format on
    std::string what = "an unknown method";
    for (const auto& [number, name] : names)
        if (number == method) what = name;
    return "cannot be read: compressed with " + what + " (method " + std::to_string(method)
           + "), which hdcprobe cannot decompress";
}

// What the library said of a member's data, as one reason.
std::string dataFault(struct archive* a) {
    const std::string m = message(a);
    auto has = [&](const char* word) { return m.find(word) != std::string::npos; };
    if (has("nsupported ZIP compression method (")) return unknownMethod(m);
    if (has("CRC") || has("crc")) return "damaged: its CRC does not match the archive's";
    if (has("hecksum")) return "damaged: its checksum does not match the archive's";
    if (has("runcated") || has("unstoring")) return "damaged: the archive ends inside it";
    if (has("wrong size")) return "damaged: it decompresses to another size than the archive says";
    if (has("ecompression failed") || has("ecompression error") || has("lzma") || has("LZMA") || has("bzip2") || has("PPMd")
        || has("ppmd") || has("zstd") || has("nflate"))
        return "damaged: its data cannot be decompressed";
    return "cannot be read: " + m;
}

// libarchive checks no gzip trailer, and stops reading a tar inside at the
// tar's end: the stream is inflated here once more, each member's CRC-32
// and size checked by zlib, up to kGzipCheckedMax. Past it, damage that
// inflating did not find is left unfound. nullptr, or what is wrong.
template <typename Read>
const char* gzipFault(Read read) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "a gzip file: cannot be read: out of memory";
    uint8_t in[65536], out[65536];
    bool ended = false;  // at the end of a member: another, zeros or nothing may follow
    const char* fault = nullptr;
    while (!fault && z.total_out < kGzipCheckedMax) {
        if (z.avail_in == 0) {
            const size_t n = read(in, sizeof in);
            if (n == 0) {
                if (!ended) fault = "a damaged gzip file: it ends early";
                break;
            }
            z.next_in = in;
            z.avail_in = static_cast<uInt>(n);
        }
        if (ended) {
            while (z.avail_in > 0 && *z.next_in == 0) ++z.next_in, --z.avail_in;
            if (z.avail_in == 0) continue;
            const uLong total = z.total_out;
            inflateReset(&z);
            z.total_out = total;
            ended = false;
        }
        z.next_out = out;
        z.avail_out = sizeof out;
        const int status = inflate(&z, Z_NO_FLUSH);
        ended = status == Z_STREAM_END;
        if (status == Z_DATA_ERROR && z.msg && std::strstr(z.msg, "check"))
            fault = "a damaged gzip file: its CRC-32 does not match its data";
        else if (status == Z_DATA_ERROR && z.msg && std::strstr(z.msg, "length"))
            fault = "a damaged gzip file: its size does not match its data";
        else if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && z.avail_in == 0))
            fault = "a damaged gzip file: it cannot be decompressed";
    }
    inflateEnd(&z);
    return fault;
}

// The name a compressed file's one member goes by: its own (gzip keeps
// it), else the archive's name without the compressor's suffix, or whole.
std::string rawName(const std::string& archiveName, struct archive_entry* entry) {
    const char* own = archive_entry_pathname(entry);
    if (own && *own && std::strcmp(own, "data") != 0) return own;
    std::string base = archiveName.substr(archiveName.rfind('/') + 1);
    for (const char* suffix : {".gz", ".tgz", ".bz2", ".xz", ".lz", ".zst", ".gzip"}) {
        const size_t n = std::strlen(suffix);
        if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) return base.substr(0, base.size() - n);
    }
    return base.empty() || base == "-" ? "data" : base;
}

// What members() gives when a tar was tried and none found: to be read
// as one file.
constexpr int kNoTar = -1;

int members(struct archive* a, const std::string& archiveName, const ArchiveForm& form, const MemberTaken& take,
            const MemberFault& fault, int opened, bool tarOrRaw) {
    const std::string damaged = std::string("a damaged ") + form.what;
    const bool compressed = compressedForm(form);
    const char* const unread = compressed ? ": it cannot be decompressed" : ": cannot read its list of members";
    // A list of members that is encrypted is no damage.
    auto listFault = [&](const std::string& reason) {
        if (message(a).find("ncrypt") != std::string::npos)
            fault("", formText(form) + " whose list of members is encrypted: cannot be read");
        else
            fault("", damaged + reason);
    };
    if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) {
        listFault(unread);
        return 0;
    }
    int named = 0, headers = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        // Zeros, as a ROM image may begin with, read as the end of a tar.
        if (headers == 0 && tarOrRaw && status != ARCHIVE_OK && status != ARCHIVE_WARN
            && (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR)
            return kNoTar;
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            listFault(headers == 0 ? unread : compressed ? ": it ends early" : ": its list of members ends early");
            break;
        }
        ++headers;
        if (archive_entry_filetype(entry) != AE_IFREG) continue;  // folders, links, devices
        // A hard link of a tar holds no data of its own.
        if (archive_entry_hardlink(entry) && archive_entry_size(entry) == 0) continue;
        const bool raw = archive_format(a) == ARCHIVE_FORMAT_RAW;
        const char* path = archive_entry_pathname(entry);
        const std::string name = raw ? rawName(archiveName, entry) : path ? path : "";
        ++named;
        if (archive_entry_is_data_encrypted(entry)) {
            fault(name, "encrypted: cannot be read");
            continue;
        }
        // The size the archive declares is checked before anything is
        // decompressed; what has none is decompressed only up to the limit.
        const bool declared = archive_entry_size_is_set(entry) && !raw;
        const la_int64_t size = declared ? archive_entry_size(entry) : 0;
        if (declared && (size < 0 || static_cast<uint64_t>(size) > kIdentifyMaxSize)) {
            fault(name, tooLarge(" after decompression"));
            continue;
        }
        std::vector<uint8_t> bytes;
        uint8_t buf[65536];
        la_ssize_t n = 0;
        while (bytes.size() <= kIdentifyMaxSize && (n = archive_read_data(a, buf, sizeof buf)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        if (bytes.size() > kIdentifyMaxSize) {
            fault(name, tooLarge(" after decompression"));
            continue;
        }
        if (n < 0) {
            // After a fatal fault the library reads nothing more: one line
            // says both.
            const std::string reason = dataFault(a);
            const bool ends = reason.find("ends inside") != std::string::npos;
            fault(name, n == ARCHIVE_FATAL && !ends ? reason + " (nothing after it can be read)" : reason);
            if (n == ARCHIVE_FATAL) break;
            continue;
        }
        if (declared && bytes.size() != static_cast<uint64_t>(size)) {
            fault(name, "damaged: it decompresses to another size than the archive says");
            continue;
        }
        take(name, bytes);
    }
    return named;
}

template <typename Open>
int readWith(const Open& open, const std::string& name, const ArchiveForm& form, const MemberTaken& take,
             const MemberFault& fault) {
    const bool compressed = compressedForm(form);
    Archive a = opened(form);
    int named = members(a.get(), name, form, take, fault, open(a.get()), compressed);
    if (named == kNoTar) {
        Archive raw = opened(form, true);
        named = members(raw.get(), name, form, take, fault, open(raw.get()), false);
    }
    return named;
}

}  // namespace

int readArchive(const std::string& path, const ArchiveForm& form, const MemberTaken& take, const MemberFault& fault) {
    if (std::strcmp(form.name, "gzip") == 0) {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        const char* wrong = file ? gzipFault([&](uint8_t* to, size_t n) { return std::fread(to, 1, n, file.get()); })
                                 : nullptr;
        if (wrong) {
            fault("", wrong);
            return 0;
        }
    }
    return readWith([&](struct archive* a) { return archive_read_open_filename(a, path.c_str(), 65536); }, path, form, take,
                    fault);
}

int readArchive(const std::string& name, const std::vector<uint8_t>& bytes, const ArchiveForm& form, const MemberTaken& take,
                const MemberFault& fault) {
    size_t at = 0;
    const char* wrong = std::strcmp(form.name, "gzip") != 0 ? nullptr : gzipFault([&](uint8_t* to, size_t n) {
        n = std::min(n, bytes.size() - at);
        if (n != 0) std::memcpy(to, bytes.data() + at, n);
        at += n;
        return n;
    });
    if (wrong) {
        fault("", wrong);
        return 0;
    }
    return readWith([&](struct archive* a) { return archive_read_open_memory(a, bytes.data(), bytes.size()); }, name, form,
                    take, fault);
}

}  // namespace app::identify
