// Packs a small DOS .EXE behind the unpacker of unpack.asm: the load
// image as an LZ4 block (liblz4's highest level) of its bytes in reverse
// order, unpacked in place from the top down on the 8088. A floppy reads
// fewer sectors, and the unpacking costs less than they did.
//
// usage: pack IN.EXE UNPACK.BIN OUT.EXE
//
// Before writing, the packed program is unpacked here the way the 8088
// will do it, in one array standing for the memory, and held against the
// image, so that a build never ships a program that unpacks wrongly.
#include <lz4hc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pack: %s\n", message.c_str());
    std::exit(1);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot be read");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned word(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

void putWord(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct Exe {
    Bytes image;
    std::vector<std::pair<unsigned, unsigned>> relocations;  // offset, segment
    unsigned minParagraphs, maxParagraphs, ss, sp, cs, ip;
};

Exe parse(const Bytes& file, const std::string& name) {
    if (file.size() < 28 || file[0] != 'M' || file[1] != 'Z') fail(name + ": not an MZ executable");
    unsigned last = word(file, 2), pages = word(file, 4), count = word(file, 6), header = word(file, 8) * 16;
    size_t end = pages * 512 - (last ? 512 - last : 0);
    if (pages == 0 || last >= 512 || end != file.size() || header > end || header < 28)
        fail(name + ": its MZ header does not match the file (overlays are not packed)");
    unsigned table = word(file, 0x18);
    if (table + count * 4 > header) fail(name + ": its relocation table lies outside the header");
    Exe exe;
    exe.image.assign(file.begin() + header, file.end());
    for (unsigned i = 0; i < count; ++i) {
        unsigned off = word(file, table + i * 4), seg = word(file, table + i * 4 + 2);
        if (seg * 16 + off + 2 > exe.image.size()) fail(name + ": a relocation points outside its image");
        exe.relocations.emplace_back(off, seg);
    }
    exe.minParagraphs = word(file, 0x0A);
    exe.maxParagraphs = word(file, 0x0C);
    if (exe.maxParagraphs == 0) fail(name + ": loads high (no memory asked beyond the image), which is not packed");
    exe.ss = word(file, 0x0E);
    exe.sp = word(file, 0x10);
    exe.ip = word(file, 0x14);
    exe.cs = word(file, 0x16);
    return exe;
}

// Reads an LZ4 block as the unpacker does: sequences of a token, literals
// and a distance. Calls write(produced) before each byte it writes,
// with what it has read so far in `consumed`, and returns the output, or
// nothing when the block is not one the unpacker can read.
template <class Write>
std::optional<Bytes> unlz4(const Bytes& in, size_t& consumed, Write write) {
    Bytes out;
    size_t at = 0;
    auto length = [&](size_t n) -> std::optional<size_t> {
        if (n != 15) return n;
        for (;;) {
            if (at >= in.size()) return std::nullopt;
            uint8_t b = in[at++];
            n += b;
            if (b != 255) return n;
        }
    };
    for (;;) {
        if (at >= in.size()) return std::nullopt;
        uint8_t token = in[at++];
        consumed = at;
        auto literals = length(token >> 4);
        if (!literals || at + *literals > in.size()) return std::nullopt;
        for (size_t i = 0; i < *literals; ++i) {
            consumed = at;
            write(out.size());
            out.push_back(in[at++]);
        }
        consumed = at;
        if (at == in.size()) return out;
        if (at + 2 > in.size()) return std::nullopt;
        size_t distance = in[at] | (in[at + 1] << 8);
        at += 2;
        auto match = length(token & 15);
        consumed = at;
        if (!match || distance == 0 || distance > out.size()) return std::nullopt;
        for (size_t i = 0; i < *match + 4; ++i) {
            write(out.size());
            out.push_back(out[out.size() - distance]);
        }
    }
}

// The unpacker's own steps in a 64 KB array: the packed bytes where DOS
// put them, unpacked downwards from `target`, reading downwards from
// `source` to `sourceEnd`.
Bytes runUnpacker(const Bytes& loaded, unsigned source, unsigned sourceEnd, unsigned target) {
    Bytes memory(65536, 0);
    std::copy(loaded.begin(), loaded.end(), memory.begin());
    unsigned si = source, di = target;
    auto lodsb = [&] { return memory[si--]; };
    for (;;) {
        uint8_t token = lodsb();
        unsigned n = token >> 4;
        if (n == 15)
            for (uint8_t b = 255; b == 255;) n += b = lodsb();
        for (; n; --n) memory[di--] = memory[si--];
        if (si == sourceEnd) break;
        unsigned distance = lodsb();
        distance |= lodsb() << 8;
        n = token & 15;
        if (n == 15)
            for (uint8_t b = 255; b == 255;) n += b = lodsb();
        for (n += 4; n; --n, --di) memory[di] = memory[di + distance];
    }
    return memory;
}

// FNV-1a over the bytes: the stamp of one build's two parts.
uint32_t fnv1a(const Bytes& bytes, uint32_t hash = 2166136261u) {
    for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    // --loader: the unpacker is the first part of loader.asm, the only
    // part DOS loads; the rest follows it in the file, after a stamp.
    const bool loader = argc == 5 && std::string(argv[1]) == "--loader";
    if (argc != 4 && !loader) fail("usage: pack [--loader] IN.EXE UNPACK.BIN OUT.EXE");
    const std::string inName = argv[argc - 3], stubName = argv[argc - 2], outName = argv[argc - 1];
    Exe exe = parse(readFile(inName), inName);
    Bytes stub = readFile(stubName);
    // The unpacker's first word is the offset of its code; its fields lie
    // before it.
    const unsigned fieldsEnd = loader ? 38 : 24;
    if (stub.size() < fieldsEnd) fail(stubName + ": not the unpacker");
    const unsigned entry = word(stub, 0);
    if (entry != fieldsEnd || entry >= stub.size()) fail(stubName + ": its fields are not those this packer fills in");

    const size_t size = exe.image.size();
    if (size == 0 || size > 0xF000) fail(inName + ": an image of " + std::to_string(size) + " bytes is not packed");
    // The loader's note of what it has shown: a byte after "HDCLOAD",
    // once in the image.
    size_t noteOffset = 0;
    if (loader) {
        const std::string mark("HDCLOAD\0", 8);
        auto at = std::search(exe.image.begin(), exe.image.end(), mark.begin(), mark.end());
        if (at == exe.image.end() || std::search(at + 1, exe.image.end(), mark.begin(), mark.end()) != exe.image.end())
            fail(inName + ": its image does not hold the loader's note once");
        noteOffset = static_cast<size_t>(at - exe.image.begin()) + 7;
    }
    Bytes reversed(exe.image.rbegin(), exe.image.rend());
    Bytes block(LZ4_compressBound(static_cast<int>(size)));
    int packed = LZ4_compress_HC(reinterpret_cast<const char*>(reversed.data()), reinterpret_cast<char*>(block.data()),
                                 static_cast<int>(size), static_cast<int>(block.size()), LZ4HC_CLEVEL_MAX);
    if (packed <= 0) fail("liblz4 could not pack " + inName);
    block.resize(packed);

    // Where each byte goes relative to what is still unread: the image
    // must start far enough above the packed data that every write lands
    // above the next byte to be read (the data is read from its end down).
    size_t consumed = 0;
    long ahead = 0;  // the most the unread bytes reach above the unwritten ones
    auto check = unlz4(block, consumed, [&](size_t produced) {
        long unread = static_cast<long>(block.size() - consumed), unwritten = static_cast<long>(size - produced);
        ahead = std::max(ahead, unread - unwritten);
    });
    if (!check || *check != reversed) fail("liblz4's block does not unpack to the image");

    Bytes loaded = stub;
    for (auto [off, seg] : exe.relocations) {
        loaded.push_back(static_cast<uint8_t>(off));
        loaded.push_back(static_cast<uint8_t>(off >> 8));
        loaded.push_back(static_cast<uint8_t>(seg));
        loaded.push_back(static_cast<uint8_t>(seg >> 8));
    }
    const size_t dataStart = loaded.size();
    loaded.insert(loaded.end(), block.rbegin(), block.rend());
    // The unread byte at the top is dataStart + unread - 1; the write goes
    // to imageStart + unwritten - 1, which must be above it.
    const size_t imageStart = (dataStart + ahead + 1 + 15) / 16 * 16;
    const size_t paragraphs = imageStart / 16;
    // The program as DOS would give it memory, this far up; and a small
    // stack for the unpacker's interrupts at the very top, past the image.
    // The loader's DOS calls want more, and its 4 KB of scratch lie
    // between the image and that stack.
    const size_t stackBytes = loader ? 512 : 256;
    const size_t scratchAt = (imageStart + size + 15) / 16 * 16, scratchBytes = loader ? 24 * 160 + 128 : 0;
    size_t need = imageStart + size + exe.minParagraphs * 16;
    need = std::max(need, scratchAt + scratchBytes + stackBytes);
    need = (need + 15) / 16 * 16;
    if (imageStart + size > 0x10000 || scratchAt + scratchBytes > 0x10000 || need > 0xFFFF0)
        fail(inName + ": too large to be unpacked in one segment");

    // The fields both lay out, after the loader's second word (its code's end).
    const unsigned fields = loader ? 4 : 2;
    putWord(loaded, fields, paragraphs);
    putWord(loaded, fields + 2, dataStart + block.size() - 1);
    putWord(loaded, fields + 4, dataStart - 1);
    putWord(loaded, fields + 6, imageStart + size - 1);
    putWord(loaded, fields + 8, exe.relocations.size());
    putWord(loaded, fields + 10, exe.ss);
    putWord(loaded, fields + 12, exe.sp);
    putWord(loaded, fields + 14, exe.cs);
    putWord(loaded, fields + 16, exe.ip);

    Bytes memory = runUnpacker(loaded, dataStart + block.size() - 1, dataStart - 1, imageStart + size - 1);
    if (!std::equal(exe.image.begin(), exe.image.end(), memory.begin() + imageStart))
        fail("the unpacker's steps do not give back the image of " + inName);

    const unsigned headerBytes = 32;
    // What DOS loads: the unpacker and, without the loader, all the rest.
    const size_t loadBytes = loader ? stub.size() : loaded.size();
    const size_t fileSize = headerBytes + loaded.size() + (loader ? 4 : 0);
    if (loader) {
        putWord(loaded, 22, static_cast<unsigned>((headerBytes + loadBytes + 4) & 0xFFFF));
        putWord(loaded, 24, static_cast<unsigned>((headerBytes + loadBytes + 4) >> 16));
        putWord(loaded, 26, loaded.size() - loadBytes);
        putWord(loaded, 28, loadBytes);
        putWord(loaded, 34, imageStart + noteOffset);
        putWord(loaded, 36, scratchAt);
        uint32_t stamp = fnv1a(loaded);
        putWord(loaded, 30, stamp & 0xFFFF);
        putWord(loaded, 32, stamp >> 16);
    }
    const size_t minParagraphs = (need - loadBytes + 15) / 16;
    size_t maxParagraphs = exe.maxParagraphs == 0xFFFF
                               ? 0xFFFF
                               : std::min<size_t>(0xFFFF, std::max(minParagraphs, exe.maxParagraphs + paragraphs + 1));
    const size_t declared = headerBytes + loadBytes;
    Bytes header(headerBytes, 0);
    header[0] = 'M';
    header[1] = 'Z';
    putWord(header, 2, declared % 512);
    putWord(header, 4, (declared + 511) / 512);
    putWord(header, 6, 0);
    putWord(header, 8, headerBytes / 16);
    putWord(header, 0x0A, minParagraphs);
    putWord(header, 0x0C, maxParagraphs);
    putWord(header, 0x0E, need / 16 - stackBytes / 16);
    putWord(header, 0x10, stackBytes);
    putWord(header, 0x14, entry);
    putWord(header, 0x16, 0);
    putWord(header, 0x18, 0x1C);

    Bytes file = header;
    file.insert(file.end(), loaded.begin(), loaded.begin() + loadBytes);
    if (loader) file.insert(file.end(), loaded.begin() + 30, loaded.begin() + 34);
    file.insert(file.end(), loaded.begin() + loadBytes, loaded.end());
    if (file.size() != fileSize) fail("the file's parts do not add up");
    std::ofstream out(outName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), file.size());
    if (!out.flush()) fail(outName + ": cannot be written");
    std::printf("%s: %zu bytes packed into %zu (the %s %zu, relocations %zu, LZ4 data %zu); image %zu bytes up\n",
                outName.c_str(), size, fileSize, loader ? "first part" : "unpacker", stub.size(), exe.relocations.size() * 4,
                block.size(), imageStart);
    return 0;
}
