// The ZIP archive reader: each member read, decompressed (stored, deflated
// or bzip2) and checked against the archive's CRC-32, or why it cannot be.
#include "identify/archive.h"

#include <bzlib.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <cstring>
#include <utility>

#include "identify/identify.h"

namespace app::identify {

namespace {

// Stored and deflated members, through the library.
bool inflated(unzFile zip, std::vector<uint8_t>& bytes, std::string& reason) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        reason = "cannot be read: damaged or of an unknown method";
        return false;
    }
    char buf[65536];
    int n = 0;
    // The size is tested before each read, so a member that unpacks far beyond its declared size
    // stops within one buffer of passing the limit.
    while (bytes.size() <= kIdentifyMaxSize && (n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    unzCloseCurrentFile(zip);
    if (bytes.size() > kIdentifyMaxSize) {
        reason = tooLarge(" after decompression");
        return false;
    }
    if (n < 0) {
        reason = "cannot be read: its compressed data are damaged";
        return false;
    }
    return true;
}

// bzip2 members: the library (as built for Debian) would hand over the
// compressed bytes as they are, so they are read raw and decompressed
// here, into no more than the size the archive declares.
bool bunzipped(unzFile zip, const unz_file_info64& info, std::vector<uint8_t>& bytes, std::string& reason) {
    // bzip2 grows incompressible data by about 1 %; anything far beyond
    // what a 1 MB image could take is damage.
    constexpr size_t kMaxCompressed = kIdentifyMaxSize * 2;
    if (info.compressed_size > kMaxCompressed) {
        reason = "damaged: more compressed data than a ROM image could need";
        return false;
    }
    // The final 1 asks for raw access: the reads below then return the compressed bytes untouched.
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) {
        reason = "cannot be read: damaged";
        return false;
    }
    std::vector<char> packed;
    char buf[65536];
    int n = 0;
    while (packed.size() <= kMaxCompressed && (n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
        packed.insert(packed.end(), buf, buf + n);
    unzCloseCurrentFile(zip);
    if (n < 0 || packed.size() > kMaxCompressed) {
        reason = "cannot be read: its compressed data are damaged";
        return false;
    }
    // member() has refused declared sizes over kIdentifyMaxSize, so this allocation is bounded and
    // the narrowing below loses nothing.
    bytes.resize(static_cast<size_t>(info.uncompressed_size) + 1);  // never empty, for data()
    unsigned length = static_cast<unsigned>(info.uncompressed_size);
    // length goes in as the room available, without the spare byte, and comes out as the bytes
    // written. A stream of 101 bytes declared as 100 therefore ends in BZ_OUTBUFF_FULL.
    int status = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(bytes.data()), &length, packed.data(),
                                            static_cast<unsigned>(packed.size()), 0, 0);
    // Drops the spare byte. A stream shorter than declared still passes here; member() catches it
    // by comparing the sizes.
    bytes.resize(length);
    if (status == BZ_OK) return true;
    if (status == BZ_OUTBUFF_FULL)
        reason = "damaged: it decompresses to more than the archive says";
    else if (status == BZ_MEM_ERROR)
        reason = "cannot be read: out of memory";
    else
        reason = "cannot be read: its compressed data are damaged";
    return false;
}

// Returns false on both paths, so that it can stand as the last branch of member()'s choice and
// only supply the reason. Method 14, for example, gives "compressed with LZMA (method 14)".
bool unknownMethod(uLong method, std::string& reason) {
    // clang-format off
    static const std::pair<uLong, const char*> names[] = {
        {1, "Shrink"}, {2, "Reduce"}, {3, "Reduce"}, {4, "Reduce"}, {5, "Reduce"}, {6, "Implode"},
        {9, "Deflate64"}, {10, "PKWARE DCL Implode"}, {14, "LZMA"}, {18, "IBM TERSE"}, {19, "IBM LZ77"},
        {20, "Zstandard"}, {93, "Zstandard"}, {95, "XZ"}, {96, "JPEG"}, {97, "WavPack"}, {98, "PPMd"},
    };
    // clang-format on
    if (method == 99) {
        reason = "encrypted (AES): cannot be read";
        return false;
    }
    std::string what = "an unknown method";
    for (const auto& [number, name] : names)
        if (number == method) what = name;
    reason = "cannot be read: compressed with " + what + " (method " + std::to_string(method)
             + "), which hdcprobe cannot decompress";
    return false;
}

// Handles the archive's current entry: it ends in one call of take or of fault, or in neither for
// a folder. What the entry itself declares is tested first, so a refused member costs no
// decompression.
void member(unzFile zip, const ZipMember& take, const ZipFault& fault) {
    unz_file_info64 info{};
    char nameBuf[4096];
    if (unzGetCurrentFileInfo64(zip, &info, nameBuf, sizeof nameBuf, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fault("", "a damaged ZIP archive: a member's entry cannot be read");
    std::string name(nameBuf);
    if (!name.empty() && name.back() == '/') return;  // a folder
    // Bit 0 of the ZIP flags marks an encrypted member.
    if (info.flag & 1) return fault(name, "encrypted: cannot be read");
    // This is only the declared size; inflated() also counts what really comes out.
    if (info.uncompressed_size > kIdentifyMaxSize) return fault(name, tooLarge(" after decompression"));
    std::vector<uint8_t> bytes;
    std::string reason;
    const bool read = info.compression_method == 0 || info.compression_method == Z_DEFLATED ? inflated(zip, bytes, reason)
                      : info.compression_method == Z_BZIP2ED ? bunzipped(zip, info, bytes, reason)
                                                             : unknownMethod(info.compression_method, reason);
    if (!read) return fault(name, reason);
    // The library checks no CRC of what it did not decompress itself,
    // so every member is checked here.
    if (bytes.size() != info.uncompressed_size || crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) != info.crc)
        return fault(name, "damaged: its CRC-32 does not match the archive's");
    // Tested after the CRC: with no bytes crc32 returns 0, the right CRC for empty data, so an
    // intact empty member gets its own reason.
    if (bytes.empty()) return fault(name, "the member is empty");
    take(name, bytes);
}

// Takes over the handle from either readZip and closes it after the walk; null means that opening
// failed. A fault in one member does not end the walk.
void members(unzFile zip, const ZipMember& take, const ZipFault& fault) {
    if (zip == nullptr) return fault("", "a damaged ZIP archive: cannot read its list of members");
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        member(zip, take, fault);
        status = unzGoToNextFile(zip);
    }
    // The end-of-list status is the normal way out. With any other, members already given to take
    // stay given.
    if (status != UNZ_END_OF_LIST_OF_FILE) fault("", "a damaged ZIP archive: its list of members ends early");
    unzClose(zip);
}

// An archive held in memory, read through the library's file functions.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    // May lie past the end of the bytes after a seek.
    ZPOS64_T at;
};

// The MemoryFile serves as its own stream, so the name and mode are ignored and there is just one
// read position.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int) {
    static_cast<MemoryFile*>(opaque)->at = 0;
    return opaque;
}

// Returns fewer bytes than asked at the end: with 10 bytes held and the position at 8, a request
// for 4 gives 2.
uLong ZCALLBACK memoryRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* f = static_cast<MemoryFile*>(stream);
    const ZPOS64_T left = f->at < f->bytes->size() ? f->bytes->size() - f->at : 0;
    const uLong n = size < left ? size : static_cast<uLong>(left);
    if (n != 0) std::memcpy(buf, f->bytes->data() + f->at, n);
    f->at += n;
    return n;
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->at; }

long ZCALLBACK memorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* f = static_cast<MemoryFile*>(stream);
    // As on a file: past the end is allowed, and reads there find nothing.
    const ZPOS64_T from = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? f->at : f->bytes->size();
    // The offset is unsigned, so a sum that wraps round is refused and the position stays as it
    // was. This also refuses a negative offset passed as a huge value.
    if (from + offset < from) return -1;
    f->at = from + offset;
    return 0;
}

// Nothing to free: the bytes belong to readZip's caller and the MemoryFile to readZip.
int ZCALLBACK memoryClose(voidpf, voidpf) { return 0; }

int ZCALLBACK memoryError(voidpf, voidpf) { return 0; }

}  // namespace

bool isZip(const std::vector<uint8_t>& b) {
    return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

std::string tooLarge(const char* after) { return std::string("too large for a ROM image: over 1 MB") + after; }

void readZip(const std::string& path, const ZipMember& take, const ZipFault& fault) {
    members(unzOpen64(path.c_str()), take, fault);
}

// The MemoryFile lives on this stack and only points to the caller's bytes; members() closes the
// handle before returning, so both outlast the callbacks.
void readZip(const std::vector<uint8_t>& bytes, const ZipMember& take, const ZipFault& fault) {
    MemoryFile file = {&bytes, 0};
    zlib_filefunc64_def functions = {memoryOpen, memoryRead,  memoryWrite, memoryTell,
                                     memorySeek, memoryClose, memoryError, &file};
    members(unzOpen2_64("", &functions), take, fault);
}

}  // namespace app::identify
