// hdcprobe --identify on archives and compressed files: every form, made
// here by the tools that make it, each member named from inside; damaged
// ones in one line; forms that are not read named; sizes bounded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "identify/identify.h"
#include "sim/standin.h"
#include "tests/support.h"

using testing_support::blockHeads;
using testing_support::runProgram;
using testing_support::writeFile;

namespace {

// The two images every archive holds: both in the catalogues, so that a
// run that read them right gives status 0.
std::vector<uint8_t> biosImage() {
    // The checksum is the key that matters here: the catalogue finds a BIOS by it, so another
    // value would leave the image unidentified and the runs below that expect status 0 would fail.
    sim::BiosStandIn b;
    b.crc = 0x2FE57EA0;  // "IBM revision 05/09/86"
    return sim::makeBiosStandIn(b);
}

// Kept as a function and called again wherever the bytes are needed, as in declared.zip below; the
// callers count on the same image each time, since sizes and CRCs are taken from separate calls.
std::vector<uint8_t> controllerRom() {
    sim::OptionRomStandIn rom;
    rom.crc = 0x0B412C56;  // a WDXT-GEN's
    return sim::makeOptionRomStandIn(rom);
}

// Runs a shell command with dir as its working directory. The parentheses put a whole chain of &&
// or pipes under the one redirection. In a pipe the shell reports the last program's status, so a
// failing tar before gzip would pass here. The ASSERT leaves this helper, not the test that called
// it.
void run(const std::string& dir, const std::string& command) {
    const std::string line = "cd " + testing_support::shellQuote(dir) + " && (" + command + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// Goes through a string because that is what readFile hands back; the copy is byte for byte, so
// NULs and bytes above 0x7F survive.
std::vector<uint8_t> bytesOf(const std::string& path) {
    const std::string text = testing_support::readFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Lowest byte first, as these archive formats store their numbers: put(out, 0x1234, 2) appends 34
// 12. Higher bytes are dropped without notice, and bytes must not exceed 4, since a 32-bit value
// cannot be shifted by 32.
void put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The sum runs from offset from to the end, so from must not exceed the size. An empty vector
// gives 0, zlib's starting value.
uint32_t crcOf(const std::vector<uint8_t>& b, size_t from = 0) {
    return static_cast<uint32_t>(crc32(0, b.data() + from, static_cast<uInt>(b.size() - from)));
}

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// No free tool writes RAR: a RAR 4 archive of stored members, as its
// format note lays it out (each header with the low half of its CRC-32).
std::vector<uint8_t> rar4Of(const Files& files) {
    // The signature stands alone, outside the block scheme: it has no checksum in front of it,
    // unlike what block() appends after it.
    std::vector<uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    // Takes a header without its first two bytes and puts them in front: the checksum covers the
    // type up to the end of the header, neither itself nor any data that follows. The size field
    // inside the header must still count those two bytes.
    auto block = [&](std::vector<uint8_t> header) {  // from its type on
        put(out, crcOf(header) & 0xFFFF, 2);
        out.insert(out.end(), header.begin(), header.end());
    };
    // The size field says 13: the 11 bytes given here and the 2 of checksum that block() adds.
    block({0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0});  // the archive's header
    for (const auto& [name, data] : files) {
        std::vector<uint8_t> h = {0x74, 0x00, 0x80};  // a file, with its data's size
        // 32 is the fixed part of a file header, the two checksum bytes included; the name comes
        // on top. bios.bin has 8 letters and gives 40, wd.bin has 6 and gives 38. A field added
        // below must be added to this number too.
        put(h, static_cast<uint32_t>(32 + name.size()), 2);
        put(h, static_cast<uint32_t>(data.size()), 4);  // packed
        // Stored members are not compressed, so both sizes are the same; a difference would
        // contradict the method byte below.
        put(h, static_cast<uint32_t>(data.size()), 4);  // unpacked
        h.push_back(0);                                 // MS-DOS
        put(h, crcOf(data), 4);
        // The date is in the upper half and the time in the lower: 0x0021 is year 0 after 1980,
        // month 1, day 1, and the time 0 is midnight.
        put(h, 0x00210000, 4);  // 1 January 1980
        h.push_back(20);        // version 2.0 to unpack
        h.push_back(0x30);      // stored
        put(h, static_cast<uint32_t>(name.size()), 2);
        put(h, 0x20, 4);
        h.insert(h.end(), name.begin(), name.end());
        block(h);
        // The data go in after the header and outside its checksum; what vouches for them is the
        // whole CRC-32 written into the header above.
        out.insert(out.end(), data.begin(), data.end());
    }
    // The closing block, again with its own size: 5 bytes here and 2 of checksum make 7.
    block({0x7B, 0x00, 0x40, 7, 0});
    return out;
}

// Seven bits to a byte, lowest first, the top bit set while more bytes follow: 8192 becomes 80 40,
// and 300 becomes AC 02. The loop tests at its end so that 0 still gives one byte.
void vint(std::vector<uint8_t>& out, size_t v) {
    do {
        out.push_back(static_cast<uint8_t>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
        v >>= 7;
    } while (v != 0);
}

// The same in RAR 5's layout: variable-length numbers, a whole CRC-32.
std::vector<uint8_t> rar5Of(const Files& files) {
    std::vector<uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    // The length in front counts the fields alone, not itself, while the CRC-32 covers the length
    // and the fields. So the length has to be in the header before the sum is taken. The data stay
    // outside both.
    auto block = [&](const std::vector<uint8_t>& fields, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> header;
        vint(header, fields.size());
        header.insert(header.end(), fields.begin(), fields.end());
        put(out, crcOf(header), 4);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), data.begin(), data.end());
    };
    block({1, 0, 0}, {});  // the main header: no flags
    for (const auto& [name, data] : files) {
        // The second byte is the header's flags: 0x02 promises a data area, which is why the size
        // of the data comes next, before anything about the file itself.
        std::vector<uint8_t> f = {2, 0x02};  // a file, with a data area
        vint(f, data.size());
        f.push_back(0x04);  // its CRC-32 given
        // The unpacked size, equal to the data area's size above because the member is stored. The
        // two are separate fields, and both must stay.
        vint(f, data.size());
        f.push_back(0x20);  // attributes
        put(f, crcOf(data), 4);
        f.push_back(0);  // stored
        f.push_back(0);  // Windows
        vint(f, name.size());
        f.insert(f.end(), name.begin(), name.end());
        block(f, data);
    }
    // The end-of-archive header, built like the main one: its type, then two empty flag fields.
    block({5, 0, 0}, {});
    return out;
}

// lhasa only reads LHA: a level 0 archive of stored (-lh0-) members, each
// header summed and each member with its CRC-16.
std::vector<uint8_t> lhaOf(const Files& files) {
    std::vector<uint8_t> out;
    for (const auto& [name, data] : files) {
        // CRC-16 with the reflected polynomial 0xA001, starting from 0: each byte is mixed into
        // the low half, then eight shifts follow. A single byte 01 gives C0C1. The shift binds
        // tighter than the exclusive or, so the shifted value is what gets combined.
        uint16_t crc = 0;
        for (uint8_t byte : data) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1);
        }
        // The header is collected from its method on; its length and sum, which stand before it in
        // the file, can be worked out when the rest is complete.
        std::vector<uint8_t> h = {'-', 'l', 'h', '0', '-'};
        put(h, static_cast<uint32_t>(data.size()), 4);
        put(h, static_cast<uint32_t>(data.size()), 4);
        put(h, 0x00210000, 4);
        h.push_back(0x20);  // attributes
        h.push_back(0);     // level 0
        // The length is one byte. The header's own length, 22 bytes plus the name, has to fit one
        // byte as well, so a name may have at most 233 letters.
        h.push_back(static_cast<uint8_t>(name.size()));
        h.insert(h.end(), name.begin(), name.end());
        put(h, crc, 2);
        uint8_t sum = 0;
        // A plain sum of the header's bytes modulo 256, without the length byte and the sum
        // itself. The length below leaves those two out as well: 30 for bios.bin, 28 for wd.bin.
        for (uint8_t byte : h) sum = static_cast<uint8_t>(sum + byte);
        out.push_back(static_cast<uint8_t>(h.size()));
        out.push_back(sum);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    // A header length of 0 where the next member would begin ends the archive.
    out.push_back(0);
    return out;
}

// Each form, as the tools make it from bios.bin and wd.bin (in that order)
// in src/, or as written above (bios.bin.* hold bios.bin alone), and the
// line that its first third gives, behind the name of that third.
struct Form {
    // The name does more than label the row: one that begins with "bios.bin." is expected to hold
    // a single member, and one with ".iso" in it is cut at another place in the damage test.
    const char* file;
    const char* make;  // a command run in src/; empty: written here
    // Compared as the whole rest of the error line, so it starts with its own colon; a member's
    // name in it tells that the list could be read and the damage was met in that member.
    const char* damaged;
};

// clang-format off
const Form kForms[] = {
    {"deflated.zip",  "zip -q -X ../deflated.zip bios.bin wd.bin",
     ":bios.bin: damaged: its data cannot be decompressed (nothing after it can be read)"},
    {"stored.zip",    "zip -q -X -0 ../stored.zip bios.bin wd.bin",
     ":bios.bin: damaged: the archive ends inside it"},
    {"bzip2.zip",     "zip -q -X -Z bzip2 ../bzip2.zip bios.bin wd.bin",
     ":bios.bin: damaged: the archive ends inside it"},
    {"lzma.zip",      "7z a -tzip -mm=LZMA ../lzma.zip bios.bin wd.bin",
     ": a damaged ZIP archive: its list of members ends early"},
    {"zstd.zip",      "",
     ": a damaged ZIP archive: its list of members ends early"},
    {"ppmd.zip",      "7z a -tzip -mm=PPMd ../ppmd.zip bios.bin wd.bin",
     ":wd.bin: damaged: the archive ends inside it"},
    {"xz.zip",        "7z a -tzip -mm=XZ ../xz.zip bios.bin wd.bin",
     ": a damaged ZIP archive: its list of members ends early"},
    {"lzma2.7z",      "7z a ../lzma2.7z bios.bin wd.bin",
     ": a damaged 7z archive: cannot read its list of members"},
    {"lzma.7z",       "7z a -m0=LZMA ../lzma.7z bios.bin wd.bin",
     ": a damaged 7z archive: cannot read its list of members"},
    {"ppmd.7z",       "7z a -m0=PPMd ../ppmd.7z bios.bin wd.bin",
     ": a damaged 7z archive: cannot read its list of members"},
    {"bzip2.7z",      "7z a -m0=BZip2 ../bzip2.7z bios.bin wd.bin",
     ": a damaged 7z archive: cannot read its list of members"},
    {"deflate.7z",    "7z a -m0=Deflate ../deflate.7z bios.bin wd.bin",
     ": a damaged 7z archive: cannot read its list of members"},
    {"rar4.rar",      "",
     ":bios.bin: damaged: the archive ends inside it"},
    {"rar5.rar",      "",
     ":bios.bin: damaged: the archive ends inside it"},
    {"stored.lzh",    "",
     ":bios.bin: damaged: the archive ends inside it"},
    {"stored.cab",    "gcab -c ../stored.cab bios.bin wd.bin",
     ":bios.bin: damaged: the archive ends inside it"},
    {"mszip.cab",     "gcab -z -c ../mszip.cab bios.bin wd.bin",
     ": a damaged CAB archive: cannot read its list of members"},
    {"gnu.tar",       "tar --format=gnu -cf ../gnu.tar bios.bin wd.bin",
     ":bios.bin: damaged: the archive ends inside it"},
    {"posix.tar",     "tar --format=posix -cf ../posix.tar bios.bin wd.bin",
     ":bios.bin: damaged: the archive ends inside it"},
    {"v7.tar",        "tar --format=v7 -cf ../v7.tar bios.bin wd.bin",
     ":bios.bin: damaged: the archive ends inside it"},
    {"set.tar.gz",    "tar -cf - bios.bin wd.bin | gzip -n > ../set.tar.gz",
     ": a damaged gzip file: it ends early"},
    {"set.tgz",       "tar -cf - bios.bin wd.bin | gzip > ../set.tgz",
     ": a damaged gzip file: it ends early"},
    {"set.tar.bz2",   "tar -cf - bios.bin wd.bin | bzip2 > ../set.tar.bz2",
     ": a damaged bzip2 file: it cannot be decompressed"},
    {"set.tar.xz",    "tar -cf - bios.bin wd.bin | xz > ../set.tar.xz",
     ": a damaged xz file: it cannot be decompressed"},
    {"set.tar.lz",    "tar -cf - bios.bin wd.bin | lzip > ../set.tar.lz",
     ": a damaged lzip file: it cannot be decompressed"},
    {"set.tar.zst",   "tar -cf - bios.bin wd.bin | zstd -q > ../set.tar.zst",
     ": a damaged zstd file: it cannot be decompressed"},
    {"rock-ridge.iso", "genisoimage -quiet -R -J -o ../rock-ridge.iso bios.bin wd.bin",
     ": a damaged ISO 9660 image: cannot read its list of members"},
    {"bios.bin.gz",   "gzip -c bios.bin > ../bios.bin.gz",
     ": a damaged gzip file: it ends early"},
    {"bios.bin.bz2",  "bzip2 -c bios.bin > ../bios.bin.bz2",
     ": a damaged bzip2 file: it cannot be decompressed"},
    {"bios.bin.xz",   "xz -c bios.bin > ../bios.bin.xz",
     ": a damaged xz file: it cannot be decompressed"},
    {"bios.bin.lz",   "lzip -c bios.bin > ../bios.bin.lz",
     ": a damaged lzip file: it cannot be decompressed"},
    {"bios.bin.zst",  "zstd -q -c bios.bin > ../bios.bin.zst",
     ": a damaged zstd file: it cannot be decompressed"},
};
// clang-format on

// The forms above in dir, made once for the tests that read them.
const std::string& formsDir() {
    // The lambda runs on the first call and its result is kept, so later tests in the same process
    // share one directory. They add files to it, and must use names that no form has.
    static const std::string dir = [] {
        const std::string d = testing_support::makeTempDir();
        const std::string src = d + "/src";
        // EXPECT, not ASSERT: the lambda returns a string, and ASSERT works only in functions that
        // return nothing.
        EXPECT_EQ(mkdir(src.c_str(), 0755), 0);
        // The order is part of the tests: bios.bin comes first in each archive, so the expected
        // headings and the member named by a damage line depend on it.
        const Files files = {{"bios.bin", biosImage()}, {"wd.bin", controllerRom()}};
        for (const auto& [name, bytes] : files) writeFile(src + "/" + name, bytes);
        writeFile(d + "/rar4.rar", rar4Of(files));
        writeFile(d + "/rar5.rar", rar5Of(files));
        writeFile(d + "/stored.lzh", lhaOf(files));
        for (const Form& f : kForms)
            if (*f.make) run(src, f.make);
        // No tool here writes Zstandard members into a ZIP: zstd's own
        // frames, laid in one as method 93.
        std::vector<testing_support::RawMember> zstd;
        for (const auto& [name, bytes] : files) {
            run(src, "zstd -q -c " + name + " > " + name + ".zst");
            // Size and CRC-32 are those of the unpacked image, not of the .zst frame: a ZIP
            // describes a member by what comes out of it.
            zstd.push_back({name, bytesOf(src + "/" + name + ".zst"), 93, bytes.size(), crcOf(bytes)});
        }
        writeFile(d + "/zstd.zip", testing_support::zipOf(zstd));
        return d;
    }();
    return dir;
}

// Searching backwards from position 0 can match at the start alone, which makes this a prefix
// test: true for bios.bin.gz, false for deflated.zip.
bool alone(const std::string& file) { return file.rfind("bios.bin.", 0) == 0; }

// One run gets all forms at once, so the expected headings are built in the same loop as the
// arguments and in the same order. A form added to kForms is covered without a change here.
TEST(Archives, EveryFormMemberByMember) {
    const std::string dir = formsDir();
    std::vector<std::string> args = {"--identify"}, expected;
    for (const Form& f : kForms) {
        const std::string path = dir + "/" + f.file;
        args.push_back(path);
        expected.push_back(path + ":bios.bin");
        if (!alone(f.file)) expected.push_back(path + ":wd.bin");
    }
    auto r = runProgram(args);
    // Every member identified: each came out of its archive byte for byte.
    EXPECT_EQ(r.status, 0) << r.err;
    // Status 0 is not enough: a warning beside a right result would show here.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(blockHeads(r.out), expected);
    // The same read from memory, as a pipe's bytes are held.
    for (const Form& f : kForms) {
        const std::string path = dir + "/" + f.file;
        // Fresh streams for each form, so that the headings counted below belong to this one and
        // an error text is shown with its own file.
        std::ostringstream out, err;
        EXPECT_EQ(app::identifyHeld(path, bytesOf(path), false, out, err), 0) << f.file << "\n" << err.str();
        EXPECT_EQ(blockHeads(out.str()).size(), alone(f.file) ? 1u : 2u) << f.file;
    }
}

// Each form is cut short, and must give exactly the one line its row holds: a second message, or a
// missing one, fails the comparison.
TEST(Archives, ADamagedArchiveInOneLine) {
    const std::string dir = formsDir();
    for (const Form& f : kForms) {
        // The third is rounded down to whole bytes. The ISO limit 0x8800 is 17 sectors of 2048
        // bytes: the first volume descriptor, in sector 16 at 0x8000, is kept, while the directory
        // behind it is lost.
        std::vector<uint8_t> bytes = bytesOf(dir + "/" + f.file);
        const std::string damaged = dir + "/damaged-" + f.file;
        // An ISO 9660 image holds its files far behind its directory.
        bytes.resize(std::string(f.file).find(".iso") != std::string::npos ? 0x8800 : bytes.size() / 3);
        // Written beside the forms under a new name, so the whole archives stay as they are for
        // the other tests.
        writeFile(damaged, bytes);
        auto r = runProgram({"--identify", damaged});
        EXPECT_EQ(r.err, "hdcprobe: " + damaged + f.damaged + "\n");
        // What comes before the damage is still identified.
        EXPECT_EQ(r.status, r.out.empty() ? 9 : 8) << f.file;
    }
}

}  // namespace

TEST(Archives, OneLevelDeepAndEmptyOnes) {
    const std::string dir = formsDir(), src = dir + "/src";
    // The copies are put into src first so that tar stores them under bare names; otherwise the
    // headings below would carry a path.
    run(src, "cp ../deflated.zip ../bios.bin.gz . && tar -cf ../nested.tar deflated.zip bios.bin.gz");
    // A tar with a directory entry and no file. The -p keeps mkdir from failing when the folder is
    // there from an earlier round in the same process.
    run(src, "mkdir -p folder && tar -cf ../folders.tar folder");
    // A ZIP's end record alone: its signature, then zeros for the member count and the list's size
    // and place. That is a valid ZIP with nothing in it.
    writeFile(dir + "/empty.zip", {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto r = runProgram({"--identify", dir + "/nested.tar", dir + "/folders.tar", dir + "/empty.zip"});
    // Members that are archives themselves still get their headings; the notes checked below say
    // why nothing was read from them.
    EXPECT_EQ(blockHeads(r.out),
              (std::vector<std::string>{dir + "/nested.tar:deflated.zip", dir + "/nested.tar:bios.bin.gz"}));
    for (const char* note : {"  Note                  = a ZIP archive inside the archive, not opened\n",
                             "  Note                  = a gzip file inside the archive, not opened\n"})
        EXPECT_NE(r.out.find(note), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "hdcprobe: " + dir + "/folders.tar: an empty tar archive: it holds no file\n"
                     "hdcprobe: " + dir + "/empty.zip: an empty ZIP archive: it holds no file\n");
    // Nothing in them was a ROM image, and nothing failed.
    EXPECT_EQ(r.status, 7);
}

// Compressed ones declare no size: they are decompressed up to the limit,
// and no further. Declared sizes are refused before any decompression:
// the member below holds no deflated data at all.
TEST(Archives, SizesBoundedBeforeAnythingIsDecompressed) {
    const std::string dir = formsDir(), src = dir + "/src";
    // 1048577 is 1024 * 1024 + 1, one byte over the limit, so an error of one in the comparison
    // would show. Zeros compress to very little, which makes the file's own size no hint of what
    // is inside.
    run(src,
        "head -c 1048577 /dev/zero > big.bin && gzip -c big.bin > ../big.bin.gz && "
        "tar -cf - big.bin bios.bin | xz > ../big.tar.xz");
    // big.bin declares 2 MB (2u << 20) with method 8 and has four bytes of data. If decompression
    // were tried first, a damage message would take the place of the size message. wd.bin is
    // stored, method 0, with its true sum.
    writeFile(dir + "/declared.zip", testing_support::zipOf({{"big.bin", {0xFF, 0xFF, 0xFF, 0xFF}, 8, 2u << 20, 0},
                                                             {"wd.bin", controllerRom(), 0, 8192, crcOf(controllerRom())}}));
    auto r = runProgram({"--identify", dir + "/big.bin.gz", dir + "/big.tar.xz", dir + "/declared.zip"});
    const std::string tooLarge = ": too large for a ROM image: over 1 MB after decompression\n";
    EXPECT_EQ(r.err, "hdcprobe: " + dir + "/big.bin.gz:big.bin" + tooLarge + "hdcprobe: " + dir + "/big.tar.xz:big.bin"
                         + tooLarge + "hdcprobe: " + dir + "/declared.zip:big.bin" + tooLarge);
    // A member refused for its size does not end the reading: the one behind it is identified in
    // the tar and in the ZIP. big.bin.gz has no other and gives no heading.
    EXPECT_EQ(blockHeads(r.out), (std::vector<std::string>{dir + "/big.tar.xz:bios.bin", dir + "/declared.zip:wd.bin"}));
    EXPECT_EQ(r.status, 8);
}

TEST(Archives, FormsNotReadAreNamedAndRomsNeverTakenForArchives) {
    const std::string dir = formsDir(), src = dir + "/src";
    run(src, "arj a ../set.arj bios.bin wd.bin");
    auto r = runProgram({"--identify", dir + "/set.arj", dir + "/src/bios.bin"});
    EXPECT_EQ(r.err, "hdcprobe: " + dir + "/set.arj: an ARJ archive: hdcprobe cannot open ARJ archives; unpack it first "
                     "and name what it holds\n");
    EXPECT_EQ(r.status, 8);
    std::vector<uint8_t> forgedArj = bytesOf(dir + "/set.arj");
    // Byte 10 lies behind the two identifying bytes and the header's length, which stay right. So
    // the first bytes still look like ARJ, and the checksum has to tell the difference.
    forgedArj[10] ^= 1;  // its header's CRC-32 no longer holds
    // Several heads contain NULs, so they come as strings with a stated length; a bare literal
    // would end at its first NUL.
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const struct {
        std::vector<uint8_t> head;
        std::string form;
    } cases[] = {
        {bytesOf(dir + "/set.arj"), "an ARJ archive"},
        {bytes(std::string("ZOO 2.10 Archive.\x1A\0\0\xDC\xA7\xC4\xFD", 24)), "a ZOO archive"},
        {bytes(std::string("\0\0\0\0\0\0\0**ACE**", 14)), "an ACE archive"},
        {bytes(std::string("\x1A\x08"
                           "BIOS.BIN\0\0\0\0\0"
                           "\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                           29)),
         "an ARC archive"},
        {bytesOf(dir + "/deflated.zip"), "a ZIP archive"},
        {bytesOf(dir + "/stored.lzh"), "an LHA archive"},
        {bytesOf(dir + "/v7.tar"), "a tar archive"},
        {bytesOf(dir + "/rock-ridge.iso"), "an ISO 9660 image"},
        {forgedArj, ""},
        {bytes("PK\3"), ""},
        {biosImage(), ""},
        {controllerRom(), ""},
        {std::vector<uint8_t>(0x9000, 0xFF), ""},
    };
    // An empty form means no archive. The block of 0xFF is 0x9000 bytes long to reach past 0x8000,
    // where an ISO 9660 image has its descriptor, so that check is met as well.
    for (const auto& c : cases) EXPECT_EQ(app::archiveFormOf(c.head), c.form) << c.form;

    // Given where an image belongs, an archive is said to be one.
    const struct {
        const char* option;
        std::string file;
        // The beginning of the message. Three rows stop at the opening quote of the suggested
        // command; the ARJ row ends with the newline, since --identify cannot open that form and
        // must not be suggested.
        std::string line;
    } images[] = {
        {"--option-rom", "deflated.zip", "a ZIP archive, not a ROM image: unpack it first (hdcprobe --identify '"},
        {"--bios", "set.tar.gz", "a gzip file, not a ROM image: unpack it first (hdcprobe --identify '"},
        {"--bios", "rock-ridge.iso", "an ISO 9660 image, not a ROM image: unpack it first (hdcprobe --identify '"},
        {"--option-rom", "set.arj", "an ARJ archive, not a ROM image: unpack it first\n"},
    };
    for (const auto& i : images) {
        const std::string path = dir + "/" + i.file;
        // This run is the program's result and hides the helper function run() inside the loop.
        auto run = runProgram({i.option, path, "--fast"});
        EXPECT_EQ(run.status, 2) << i.file;
        // Searched at position 0 only, so the message must begin with this text; what follows is
        // left open, and the next check holds it to one line.
        EXPECT_EQ(run.err.rfind(std::string("hdcprobe: ") + i.option + " '" + path + "': " + i.line, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Two depths of encryption: members.7z and both ZIPs leave their lists readable, so the member is
// named; list.7z was made with -mhe=on, which encrypts the list too, and the message can name the
// archive alone.
TEST(Archives, EncryptedOnesSaySo) {
    const std::string dir = formsDir(), src = dir + "/src";
    run(src,
        "7z a -psecret ../members.7z wd.bin && 7z a -psecret -mhe=on ../list.7z wd.bin && "
        "zip -q -P secret ../pkware.zip wd.bin && 7z a -tzip -psecret -mem=AES256 ../aes.zip wd.bin");
    auto r = runProgram({"--identify", dir + "/members.7z", dir + "/list.7z", dir + "/pkware.zip", dir + "/aes.zip"});
    const std::string at = "hdcprobe: " + dir + "/";
    EXPECT_EQ(r.err, at + "members.7z:wd.bin: encrypted: cannot be read\n" + at
                         + "list.7z: a 7z archive whose list of members is encrypted: cannot be read\n" + at
                         + "pkware.zip:wd.bin: encrypted: cannot be read\n" + at
                         + "aes.zip:wd.bin: encrypted: cannot be read\n");
    EXPECT_EQ(r.status, 9);
}

// "-" stands where a path would in headings, errors and JSON. In path_hex it is 2D, the code of
// the hyphen.
TEST(Archives, StandardInputIsTheFileDash) {
    const std::string dir = formsDir();
    const std::string rom = testing_support::readFile(dir + "/src/wd.bin");
    auto file = runProgram({"--identify", "-"}, rom);
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(blockHeads(file.out), std::vector<std::string>{"-"});
    auto archive = runProgram({"--identify", "--format", "json", "-"}, testing_support::readFile(dir + "/set.tar.xz"));
    EXPECT_EQ(archive.status, 0) << archive.err;
    EXPECT_NE(archive.out.find("\"path\": \"-\",\n    \"path_hex\": \"2D\",\n    \"member\": \"wd.bin\""), std::string::npos)
        << archive.out;
    const std::vector<uint8_t> zip = bytesOf(dir + "/deflated.zip");
    // The archive arrives through a real pipe, which cannot be rewound, although a ZIP's list
    // stands at its end. dup2 puts descriptor 3 in place of standard input, so it relies on
    // onAPipe leaving the pipe there.
    auto piped = runProgram({"--identify", "-"}, "", "", [&] {
        testing_support::onAPipe(zip);
        dup2(3, 0);
    });
    EXPECT_EQ(blockHeads(piped.out), (std::vector<std::string>{"-:bios.bin", "-:wd.bin"})) << piped.err;
    auto empty = runProgram({"--identify", "-"});
    EXPECT_EQ(empty.err, "hdcprobe: -: the file is empty\n");
    EXPECT_EQ(empty.status, 7);
    // Without --identify the dash has no meaning as a file and is refused like any other unknown
    // option.
    auto report = runProgram({"-"});
    EXPECT_EQ(report.err, "hdcprobe: -: unknown option (see --help)\n");
    EXPECT_EQ(report.status, 2);
}
