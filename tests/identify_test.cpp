// hdcprobe --identify: ROM dumps identified without a report run.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <zlib.h>

#include "identify/identify.h"
#include "sim/standin.h"
#include "tests/support.h"

using testing_support::blockHeads;
using testing_support::runProgram;
using testing_support::splitLines;
using testing_support::writeFile;

namespace {

std::vector<uint8_t> optionRom(uint32_t crc, uint8_t sizeByte = 0x10) {
    sim::OptionRomStandIn rom;
    rom.sizeByte = sizeByte;
    rom.crc = crc;
    return sim::makeOptionRomStandIn(rom);
}

std::vector<uint8_t> bios(uint32_t crc, size_t size = 8192) {
    sim::BiosStandIn b;
    b.size = size;
    b.crc = crc;
    return sim::makeBiosStandIn(b);
}

// The first vector is taken by value and extended, so the caller's own copy stays as it was and
// one image can serve in several files.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Puts copies of a block end to end, as a small chip reads when its upper address lines are
// ignored. Zero copies give an empty vector.
std::vector<uint8_t> repeat(const std::vector<uint8_t>& block, int times) {
    std::vector<uint8_t> out;
    for (int i = 0; i < times; ++i) out = concat(out, block);
    return out;
}

// Takes the string's own length, so no terminating NUL is added, but a text passed as a plain
// literal ends at its first NUL.
std::vector<uint8_t> textBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

using testing_support::RawMember;
using testing_support::zipOf;

// The CRC-32 of the uncompressed bytes, which is the one a ZIP entry records; 0 is zlib's start
// value for a new sum.
uint32_t crcOf(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Method 0 keeps the bytes as they are, so a test can find and change them inside the finished
// archive.
RawMember storedMember(const std::string& name, const std::vector<uint8_t>& bytes) {
    return {name, bytes, 0, bytes.size(), crcOf(bytes)};
}

// Compresses the bytes for ZIP method 8. The size and the CRC-32 it records are those of the
// original bytes, since a reader checks them after decompression.
RawMember deflated(const std::string& name, const std::vector<uint8_t>& bytes) {
    z_stream z{};
    // The negative window size asks zlib for a bare deflate stream. ZIP stores just that; with a
    // zlib header and trailer around it the member would not decompress.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the stream already set up and gives the largest size the result can take,
    // which is why a single call with Z_FINISH must reach the end of the stream.
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<uint8_t*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; the bytes behind the real end must not get into the
    // archive.
    packed.resize(z.total_out);
    deflateEnd(&z);
    return {name, packed, 8, bytes.size(), crcOf(bytes)};
}

// The same for bzip2, which ZIP numbers as method 12.
RawMember bzipped(const std::string& name, const std::vector<uint8_t>& bytes) {
    // bzip2 asks for an output buffer 1% larger than the input plus 600 bytes, which holds even
    // data that does not compress. For 8192 bytes that makes 8192 + 81 + 600 = 8873.
    std::vector<uint8_t> packed(bytes.size() + bytes.size() / 100 + 600);
    // Goes in as the room available and comes back as the length written, which the resize below
    // relies on.
    unsigned length = static_cast<unsigned>(packed.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &length,
                                       reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                                       static_cast<unsigned>(bytes.size()), 9, 0, 0),
              BZ_OK);
    packed.resize(length);
    return {name, packed, 12, bytes.size(), crcOf(bytes)};
}

// Members deflated, or stored when asked so that a test can damage a
// member's bytes in place; a name ending in "/" is a folder.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
              bool stored = false) {
    std::vector<RawMember> raw;
    // A folder entry has no content to compress, so it is stored even when the rest is deflated.
    // Each name must have at least one character, since back() reads its last.
    for (const auto& [name, bytes] : members)
        raw.push_back(stored || name.back() == '/' ? storedMember(name, bytes) : deflated(name, bytes));
    writeFile(path, zipOf(raw));
}

// Writes members just as they are given, so a test can set a size, CRC-32, method or flag that
// does not agree with the data. writeZip works these out from the bytes instead.
void writeRawZip(const std::string& path, const std::vector<RawMember>& members) { writeFile(path, zipOf(members)); }

// Returns what stands between the first "from" and the next "to" behind it: between("a=1;b", "a=",
// ";") gives "1". Without "from" the result is empty; without "to" the subtraction still gives a
// huge count, and substr stops at the end of the text.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    size_t a = text.find(from);
    if (a == std::string::npos) return "";
    a += from.size();
    return text.substr(a, text.find(to, a) - a);
}

// Counts characters and not bytes in UTF-8: bytes of the form 10xxxxxx continue a character and
// are skipped. A sharp s, C3h 9Fh, is therefore one column, where size() would make it two.
size_t columns(const std::string& line) {
    size_t n = 0;
    for (char c : line)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Checks each line by itself, so a failure names the line that is too wide and the remaining lines
// are still checked.
void expectNarrow(const std::string& text, const std::string& what) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) EXPECT_LE(columns(line), 80u) << what << ": " << line;
}

// Pins the complete text output for one option ROM and one BIOS, including the order of the lines.
// The file that cannot be opened stands between them on the command line, which shows that the run
// goes on after an error and that the error goes to stderr alone.
TEST(Identify, BothKindsOfImageAndAMissingFileAmongThem) {
    std::string dir = testing_support::makeTempDir();
    writeFile(dir + "/wdxt.bin", optionRom(0x0B412C56));
    sim::BiosStandIn at;
    at.size = 65536;  // a whole 64 KB dump: judged by its last 8 KB
    at.crc = 0x7EDD3233;
    at.modelByte = 0xFC;
    at.dateText = "01/10/84";
    const auto atBytes = sim::makeBiosStandIn(at);
    writeFile(dir + "/at.bin", atBytes);
    auto r = runProgram({"--identify", dir + "/wdxt.bin", dir + "/missing.bin", dir + "/at.bin"});
    EXPECT_EQ(r.status, 8) << "two identified, one file missing";
    EXPECT_EQ(r.err, "hdcprobe: " + dir + "/missing.bin: cannot open: No such file or directory\n");
    const std::string wdSha = between(r.out,
                                      "wdxt.bin\n  File                  = 8192 bytes, CRC32 0B412C56\n"
                                      "  File SHA-1            = ",
                                      "\n");
    const std::string atHead = between(r.out, "at.bin\n  File                  = 65536 bytes, CRC32 ", "\n");
    // between returns an empty string when the layout has changed, and the expected text is built
    // from these pieces, so the test ends here with the whole output shown.
    ASSERT_EQ(wdSha.size(), 40u) << r.out;
    ASSERT_EQ(atHead.size(), 8u) << r.out;
    // This value is worked out independently. It covers all 65536 bytes and so differs in meaning
    // from the CRC-32 of the last 8 KB that names the BIOS.
    EXPECT_EQ(atHead, [&] {
        // Eight hexadecimal digits and the terminating NUL.
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08X", sim::crc32Of(atBytes.data(), atBytes.size()));
        return std::string(buf);
    }()) << "the whole file's CRC-32";
    EXPECT_EQ(r.out, dir + "/wdxt.bin\n"
                           "  File                  = 8192 bytes, CRC32 0B412C56\n"
                           "  File SHA-1            = " + wdSha + "\n"
                           "  Kind                  = option ROM (55h AAh), 8192 bytes\n"
                           "  Declared size         = 8 KB (third byte is 10)\n"
                           "                          usual for an XT-class hard disk controller\n"
                           "  Checksum (8-bit)      = 00  (good)\n"
                           "  CRC32 of first 8 KB   = 0B412C56\n"
                           "  CRC32 indicates       = Western Digital\n"
                           "                          \"62-000128-000\" on ROM sticker\n"
                           "                          ROM was seen on a WDXT-GEN\n"
                           "  Class                 = MFM\n"
                           "\n" +
                         dir + "/at.bin\n"
                               "  File                  = 65536 bytes, CRC32 " + atHead + "\n"
                               "  File SHA-1            = " + between(r.out, "at.bin\n  File                  = 65536 bytes, CRC32 " + atHead + "\n  File SHA-1            = ", "\n") + "\n"
                               "  Kind                  = motherboard BIOS, 65536 bytes, ends at FFFFFh\n"
                               "  Model byte at FFFFE   = FC        (AT or XT-286)\n"
                               "  Date at FFFF5         = 01/10/84\n"
                               "  Checksum of last 8 KB = " +
                         between(r.out, "Checksum of last 8 KB = ", " ") +
                         "  (simple byte addition)\n"
                         "  CRC32 of last 8 KB    = 7EDD3233\n"
                         "  CRC32 indicates       = IBM revision 01/10/84\n"
                         "                          For IBM AT (IBM 5170)\n"
                         "                          Contains \"6181028 COPR. IBM 1984\"\n"
                         "  Class                 = AT\n");
}

// Uses "abc" and "a", whose SHA-1 and CRC-32 are widely published, so both sums are checked
// against values that owe nothing to this program. The one-byte file also covers the singular "1
// byte".
TEST(Identify, WholeFileShaOneIsTheStandardOne) {
    std::string dir = testing_support::makeTempDir();
    writeFile(dir + "/abc.txt", textBytes("abc"));
    writeFile(dir + "/a.txt", textBytes("a"));
    auto r = runProgram({"--identify", dir + "/abc.txt", dir + "/a.txt"});
    EXPECT_EQ(r.status, 7) << "a text is no ROM image, and there is no ROM left unidentified";
    EXPECT_EQ(r.out, dir + "/abc.txt\n"
                           "  File                  = 3 bytes, CRC32 352441C2\n"
                           "  File SHA-1            = a9993e364706816aba3e25717850c26c9cd0d89d\n"
                           "  Kind                  = not a ROM image\n"
                           "\n" +
                         dir + "/a.txt\n"
                               "  File                  = 1 byte, CRC32 E8B7BE43\n"
                               "  File SHA-1            = 86f7e437faa5a7fce15d1ddcb9eaeaea377667b8\n"
                               "  Kind                  = not a ROM image\n");
}

// Collects cases that differ in what is said about them: odd and large sizes, a bad sum, a title
// with a version, a ROM that ends at its size byte, a short BIOS and two banners. All go through
// one run, and the expected pieces are then looked for one by one.
TEST(Identify, JudgementsSignaturesAndXtide) {
    std::string dir = testing_support::makeTempDir();
    sim::OptionRomStandIn odd;
    // 41h is 65 blocks of 512 bytes, 33280 bytes or 32.5 KB. An odd count can never be whole KB,
    // which is what the judgement goes by.
    odd.sizeByte = 0x41;
    // Makes the file as long as its size byte declares.
    odd.imageSize = 0x41 * 512;
    writeFile(dir + "/odd.bin", sim::makeOptionRomStandIn(odd));
    sim::OptionRomStandIn big;
    // 32 blocks, 16 KB: a whole number of KB but more than the usual 8.
    big.sizeByte = 0x20;
    // Leaves the byte sum other than 00, so that the "should be 00" remark appears. The sum's
    // value is left out of the expected text, which resumes after it.
    big.zeroChecksum = false;
    writeFile(dir + "/big.bin", sim::makeOptionRomStandIn(big));
    sim::OptionRomStandIn xtide;
    xtide.text = std::string("XTIDE Universal BIOS (XT)    v1.1.5 (2011-05-01)");
    xtide.textOffset = 10;
    writeFile(dir + "/xub.bin", sim::makeOptionRomStandIn(xtide));
    // Just the signature and a size byte of 0, the shortest file that still has a size byte.
    writeFile(dir + "/zero.bin", {0x55, 0xAA, 0x00});
    sim::BiosStandIn small;
    small.size = 4096;  // smaller than 8 KB: the rest of the block reads FFh
    writeFile(dir + "/small.bin", sim::makeBiosStandIn(small));
    sim::BiosStandIn turbo;
    turbo.banner = "Super PC BIOS v1.0";
    writeFile(dir + "/turbo.bin", sim::makeBiosStandIn(turbo));
    sim::BiosStandIn pcxt;  // its banner where the real one, pcxt.rom, has it
    pcxt.banner = "  Generic Turbo XT Bios 1987\r\n";
    pcxt.dateText = "08/23/87";
    writeFile(dir + "/pcxt.rom", sim::makeBiosStandIn(pcxt));
    auto r = runProgram({"--identify", dir + "/odd.bin", dir + "/big.bin", dir + "/xub.bin", dir + "/zero.bin",
                         dir + "/small.bin", dir + "/turbo.bin", dir + "/pcxt.rom"});
    // Some of the seven are named and some are not, which is the mixed status.
    EXPECT_EQ(r.status, 8) << r.err;
    // Each entry is a run of consecutive output lines, so the order within a block is checked but
    // not the order of the blocks. An entry may begin or end in the middle of a line to leave out
    // values that depend on the filler.
    for (const char* expected : {
             "  Declared size         = 32.5 KB (third byte is 41)\n"
             "                          not a whole number of KB: suspect a corrupt ROM\n",
             "  Declared size         = 16 KB (third byte is 20)\n"
             "                          large for an XT-class hard disk controller\n"
             "  Checksum (8-bit)      = ",
             "(should be 00)\n  CRC32 of first 8 KB   = ",
             // The report's rule cuts a version 1 at 17 characters; the ROM's text follows.
             "  Identified as         = XTIDE Universal BIOS (XT)\n                          v1.1.5 (2011-05-0\n"
             "  As the ROM has it     = v1.1.5 (2011-05-01)\n"
             "  Class                 = IDE\n",
             // Size byte 00h: the CRC-32 is over what the file holds, and says so.
             "  Declared size         = 0 KB (third byte is 00)\n"
             "                          illegal: a ROM of 0 KB\n"
             "  CRC32 of first 3 bytes = ",
             "  Note                  = under 8 KB: the rest of FE000h-FFFFFh reads FFh\n",
             "  BIOS identified as    = [UNABLE TO IDENTIFY]\n",
             "  Identified as         = Super PC BIOS v\n                          ........\n"
             "  As the ROM has it     = Super PC BIOS v1.0\n"
             "  Class                 = PC\n",
             "  Identified as         = Generic Turbo XT Bios 1987\n                          for 8088 or V20 cpu\n"
             "                           (c)Anonymous\n                          08/23/87\n  Class                 = XT\n",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
    expectNarrow(r.out, "--identify");
}

// A ROM whose declared size is its file, summing to 00.
std::vector<uint8_t> forgedRom(uint8_t sizeByte) {
    // The size byte must not be 0, or the vector would be empty and the header writes below would
    // fall outside it. The largest, FFh, gives 130560 bytes.
    std::vector<uint8_t> rom(sizeByte * 512u, 0);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = sizeByte;
    // The product alone repeats every 256 bytes. The shifted term adds 1 from offset 65536 on, so
    // the bytes up there differ from those 64 KB below. The loop stops before the last byte, which
    // has to stay 0 until the sum is known.
    for (size_t i = 3; i + 1 < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    // Eight bits are enough, since the checksum is taken modulo 256.
    uint8_t sum = 0;
    for (uint8_t b : rom) sum = static_cast<uint8_t>(sum + b);
    // The last byte brings the total to a multiple of 256: a sum of 30h gets D0h, and 30h + D0h =
    // 100h, which leaves 00.
    rom.back() = static_cast<uint8_t>(-sum);
    return rom;
}

// Where 16-bit arithmetic ends: the sum over more than 64 KB, and a file
// too short to hold a size byte.
TEST(Identify, SumsPast64KbAndAFileWithoutASizeByte) {
    std::string dir = testing_support::makeTempDir();
    // A0h is 160 blocks, 81920 bytes, and FFh is 255 blocks, 130560 bytes: both need more than 16
    // bits to count. 80h is exactly 65536 bytes, where a 16-bit count would come back to 0.
    writeFile(dir + "/rom80.bin", forgedRom(0xA0));
    writeFile(dir + "/romff.bin", forgedRom(0xFF));
    writeFile(dir + "/rom64.bin", forgedRom(0x80));
    // Signature without a size byte, so there is neither a declared size nor a range to sum.
    writeFile(dir + "/two.bin", {0x55, 0xAA});
    auto r = runProgram({"--identify", dir + "/rom80.bin", dir + "/romff.bin", dir + "/rom64.bin", dir + "/two.bin"});
    for (const char* expected : {
             "  Declared size         = 80 KB (third byte is A0)\n"
             "                          too large for an XT-class hard disk controller\n"
             "  Checksum (8-bit)      = 00  (good)\n",
             "  Declared size         = 127.5 KB (third byte is FF)\n"
             "                          not a whole number of KB: suspect a corrupt ROM\n"
             "  Checksum (8-bit)      = 00  (good)\n",
             "  Declared size         = 64 KB (third byte is 80)\n"
             "                          too large for an XT-class hard disk controller\n"
             "  Checksum (8-bit)      = 00  (good)\n",
             "two.bin\n"
             "  File                  = 2 bytes, CRC32 B016F118\n"
             "  File SHA-1            = ",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
    // This file was named last, so the rest of the output from its heading on is its block alone.
    // The search for "Checksum" below depends on that, since the other three blocks do contain the
    // word.
    const std::string two = r.out.substr(r.out.find("two.bin\n"));
    EXPECT_NE(two.find("  Declared size         = none (missing: the image ends before its third byte)\n"
                       "  CRC32 of first 2 bytes = B016F118\n"),
              std::string::npos)
        << two;
    EXPECT_EQ(two.find("Checksum"), std::string::npos) << two;
    auto json = runProgram({"--identify", "--format", "json", dir + "/two.bin"});
    auto doc = nlohmann::json::parse(json.out);
    // Absent values are null in JSON and not 0 or an empty string, so a reader can tell "no size
    // byte" from a size byte of 00h.
    EXPECT_TRUE(doc[0]["size_byte"].is_null());
    EXPECT_TRUE(doc[0]["declared_size"].is_null());
    EXPECT_TRUE(doc[0]["checksum"].is_null());
    EXPECT_EQ(doc[0]["size_judgement"], "missing: the image ends before its third byte");
}

// Dumps that are not simply one image in one file: copies of a small chip, a small chip with an
// empty upper part, a BIOS divided between two chips, and a large part holding several images.
// Each must be reduced to the image it contains before any CRC-32 is compared.
TEST(Identify, MirroredHalfEmptySplitAndFlashDumps) {
    std::string dir = testing_support::makeTempDir();
    const auto wd = optionRom(0x0B412C56);
    const auto ibm = bios(0x19F624A8);
    writeFile(dir + "/mirror.bin", repeat(wd, 4));  // an 8 KB chip read as a 27C256
    // 8 KB of BIOS and 24 KB of FFh, together the 32 KB of the larger chip. Judged by its end
    // alone this file would be empty, so the filled part has to be found first.
    writeFile(dir + "/ff.bin", concat(ibm, std::vector<uint8_t>(24576, 0xFF)));
    writeFile(dir + "/zero.bin", concat(wd, std::vector<uint8_t>(8192, 0x00)));
    // A 16 KB AT BIOS as two chips: even bytes in one, odd bytes in the other.
    const auto at = bios(0x7EDD3233, 16384);
    std::vector<uint8_t> even, odd;
    // The conditional picks one of the two vectors to append to; byte 0 goes to the even chip,
    // byte 1 to the odd one, and each ends up with 8192 bytes.
    for (size_t i = 0; i < at.size(); ++i) (i % 2 ? odd : even).push_back(at[i]);
    writeFile(dir + "/even.bin", even);
    writeFile(dir + "/odd.bin", odd);
    // A 128 KB flash part: option ROMs below, the BIOS in the last 64 KB.
    std::vector<uint8_t> flash(65536, 0xFF);
    const auto rom = optionRom(0x36E44346);
    // The image is 128 KB and ends at FFFFFh, so it starts at E0000h and offset 8000h is address
    // E8000h, as the note in the expected output says.
    std::copy(rom.begin(), rom.end(), flash.begin() + 0x8000);
    // The lower half is ready by now; appending the 64 KB BIOS gives 131072 bytes with the BIOS at
    // the very end, where its last 8 KB are looked up.
    flash = concat(flash, bios(0x2FE57EA0, 65536));
    writeFile(dir + "/flash.bin", flash);

    // A "+" between two paths makes them one argument, two chips of one image.
    auto r = runProgram({"--identify", dir + "/mirror.bin", dir + "/ff.bin", dir + "/zero.bin",
                         dir + "/even.bin+" + dir + "/odd.bin", dir + "/flash.bin"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    // These are built as strings and not literals, because several begin with the temporary
    // folder's path.
    for (const std::string& expected : std::vector<std::string>{
             dir + "/mirror.bin\n  File                  = 32768 bytes, CRC32 ",
             "  Kind                  = option ROM (55h AAh), 8192 bytes\n"
             "  Note                  = 4 copies of an 8 KB image\n",
             dir + "/ff.bin\n  File                  = 32768 bytes",
             "  Kind                  = motherboard BIOS, 8192 bytes, ends at FFFFFh\n"
             "  Note                  = upper 24 KB all FFh (a smaller chip in a larger\n"
             "                          socket): identified by its first 8 KB\n",
             "  CRC32 of last 8 KB    = 19F624A8\n",
             "  Note                  = upper 8 KB all 00h (a smaller chip in a larger\n",
             dir + "/even.bin+" + dir + "/odd.bin\n",
             "  Kind                  = motherboard BIOS, 16384 bytes, ends at FFFFFh\n"
             "  Note                  = even bytes from",
             "  CRC32 of last 8 KB    = 7EDD3233\n",
             dir + "/flash.bin\n  File                  = 131072 bytes",
             "  Kind                  = motherboard BIOS, 131072 bytes, ends at FFFFFh\n"
             "  Note                  = over 64 KB: its last 64 KB are at F0000h-FFFFFh\n",
             "  CRC32 of last 8 KB    = 2FE57EA0\n",
             dir
                 + "/flash.bin at offset 08000h\n"
                   "  Kind                  = option ROM (55h AAh) at offset 08000h\n"
                   "  Note                  = at E8000h when the image ends at FFFFFh\n",
             "  CRC32 of first 8 KB   = 36E44346\n",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
    // The first and the last place differ just when the text occurs at least twice, which is
    // needed here as both files hold the same ROM.
    EXPECT_NE(r.out.find("CRC32 of first 8 KB   = 0B412C56"), r.out.rfind("CRC32 of first 8 KB   = 0B412C56"))
        << "the mirrored and the half-empty option ROM are both identified";

    // Chips of different sizes are an error of that pair only.
    writeFile(dir + "/short.bin", std::vector<uint8_t>(even.begin(), even.end() - 1));
    // The second chip is one byte short, 8191 against 8192, so there is no way to interleave them.
    // The good file behind the pair is still identified, hence the mixed status.
    auto bad = runProgram({"--identify", dir + "/even.bin+" + dir + "/short.bin", dir + "/flash.bin"});
    EXPECT_EQ(bad.status, 8);
    EXPECT_EQ(bad.err,
              "hdcprobe: " + dir + "/even.bin+" + dir + "/short.bin: the two chips differ in size: 8192 and 8191 bytes\n");
    // rfind with position 0 tests whether the output starts with this heading: the pair that
    // failed has left no block on stdout.
    EXPECT_EQ(bad.out.rfind(dir + "/flash.bin\n", 0), 0u) << bad.out;
}

// Option ROMs that lie inside a larger image get a block of their own with offset and address,
// while a ROM that merely sits at the top of a chip is the image itself. The decoys make sure that
// a signature alone is not enough for a block.
TEST(Identify, OptionRomsInsideBiosImagesAndAtTheTopOfAChip) {
    std::string dir = testing_support::makeTempDir();
    sim::OptionRomStandIn xub;
    xub.sizeByte = 0x20;
    xub.text = "XTIDE Universal BIOS (XT)    v2.0.0";
    xub.textOffset = 10;
    const auto xubBytes = sim::makeOptionRomStandIn(xub);
    // Works on a copy of the image and returns it. The ROM has to fit between the offset and the
    // image's end, since std::copy does not check the target.
    auto place = [](std::vector<uint8_t> image, size_t at, const std::vector<uint8_t>& rom) {
        std::copy(rom.begin(), rom.end(), image.begin() + static_cast<long>(at));
        return image;
    };
    // A 128 KB flash part whose BIOS carries the XTIDE Universal BIOS at
    // F0000h, inside its own 64 KB; beside it what a BIOS's scan passes
    // over: a size byte of 00h, and a ROM that would run into the last 8 KB.
    auto flash = place(concat(std::vector<uint8_t>(65536, 0xFF), bios(0x2FE57EA0, 65536)), 0x10000, xubBytes);
    // The signature with a size byte of 0 is no ROM that a scan would accept; it must get no
    // block.
    flash = place(flash, 0x4000, {0x55, 0xAA, 0x00});
    // 10h declares 8 KB, so this ROM would run from 1C800h to 1E800h. The last 8 KB of the 128 KB
    // image begin at 1E000h, so it overlaps them and must be passed over. The three bytes
    // themselves lie below 1E000h and leave the forced CRC-32 intact.
    flash = place(flash, 0x1C800, {0x55, 0xAA, 0x10});
    writeFile(dir + "/flash.bin", flash);
    // The same in a 64 KB chip: the ROM at its start is the BIOS's, at F0000h too.
    writeFile(dir + "/chip.bin", place(bios(0x2FE57EA0, 65536), 0, xubBytes));
    const auto wd = optionRom(0x0B412C56);
    // The reverse of an empty upper part: the ROM's signature is 8 KB into the file, behind
    // nothing but FFh, and 24 KB into the next one behind 00h.
    writeFile(dir + "/top-ff.bin", concat(std::vector<uint8_t>(8192, 0xFF), wd));
    writeFile(dir + "/top-00.bin", concat(std::vector<uint8_t>(24576, 0x00), wd));
    // Code behind a ROM that happens to hold a near jump 16 bytes from the
    // end is no BIOS.
    std::vector<uint8_t> code(8192, 0x90);
    // A BIOS is entered 16 bytes before its end, and E9h there is the opcode of a near jump. The
    // file begins with an option ROM's signature, and that has to decide the kind.
    code[code.size() - 16] = 0xE9;
    writeFile(dir + "/rom-code.bin", concat(wd, code));

    auto r = runProgram({"--identify", dir + "/flash.bin", dir + "/chip.bin", dir + "/top-ff.bin", dir + "/top-00.bin",
                         dir + "/rom-code.bin"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    auto json = runProgram({"--identify", "--format", "json", dir + "/flash.bin"});
    nlohmann::json doc = nlohmann::json::parse(json.out);
    // The image and the one ROM inside it: neither of the two decoys may add an entry.
    ASSERT_EQ(doc.size(), 2u) << json.out;
    // The entry for the image as a whole has no offset or address; these are given for the ROM
    // found inside.
    EXPECT_TRUE(doc[0]["offset"].is_null());
    EXPECT_TRUE(doc[0]["address"].is_null());
    EXPECT_EQ(doc[1]["offset"], 0x10000);
    // The 20000h bytes end at FFFFFh and so begin at E0000h; adding the offset 10000h gives
    // F0000h.
    EXPECT_EQ(doc[1]["address"], 0xF0000);
    EXPECT_EQ(doc[1]["identified_by"], "XTIDE title");
    // The block of a ROM found inside an image follows directly after that image's block, before
    // the next file.
    EXPECT_EQ(blockHeads(r.out),
              (std::vector<std::string>{dir + "/flash.bin", dir + "/flash.bin at offset 10000h", dir + "/chip.bin",
                                        dir + "/chip.bin at offset 00000h", dir + "/top-ff.bin", dir + "/top-00.bin",
                                        dir + "/rom-code.bin"}));
    // Shared by both places the ROM was put, since its own lines must not depend on the image
    // around it.
    const std::string xubBlock =
        "  Declared size         = 16 KB (third byte is 20)\n"
        "                          large for an XT-class hard disk controller\n"
        "  Checksum (8-bit)      = 00  (good)\n";
    const std::string xubTitle = "  Identified as         = XTIDE Universal BIOS (XT)\n";
    for (const std::string& expected : std::vector<std::string>{
             dir
                 + "/flash.bin at offset 10000h\n"
                   "  Kind                  = option ROM (55h AAh) at offset 10000h\n"
                   "  Note                  = at F0000h when the image ends at FFFFFh\n"
                 + xubBlock,
             dir + "/chip.bin\n",
             "  Kind                  = motherboard BIOS, 65536 bytes, ends at FFFFFh\n",
             dir
                 + "/chip.bin at offset 00000h\n"
                   "  Kind                  = option ROM (55h AAh) at offset 00000h\n"
                   "  Note                  = at F0000h when the image ends at FFFFFh\n"
                 + xubBlock,
             "  Kind                  = option ROM (55h AAh), 8192 bytes\n"
             "  Note                  = lower 8 KB all FFh (an image burnt at the top of a\n"
             "                          larger chip): identified by its last 8 KB\n",
             "  Kind                  = option ROM (55h AAh), 8192 bytes\n"
             "  Note                  = lower 24 KB all 00h (an image burnt at the top of a\n"
             "                          larger chip): identified by its last 8 KB\n",
             dir + "/rom-code.bin\n  File                  = 16384 bytes, CRC32 ",
             "  Kind                  = option ROM (55h AAh), 16384 bytes\n",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
    // The title must be found in both images, the 128 KB part and the 64 KB chip. The next line
    // asks the same of the ROM at the top of a chip.
    EXPECT_NE(r.out.find(xubTitle), r.out.rfind(xubTitle)) << r.out;
    EXPECT_NE(r.out.find("ROM was seen on a WDXT-GEN"), r.out.rfind("ROM was seen on a WDXT-GEN")) << r.out;
}

// Walks a folder that mixes files, a subfolder, a link, readable and damaged archives. One bad
// entry costs one line on stderr and its neighbours are still reported. The leading letters a to f
// match the expected alphabetical order, which differs from the order in which the entries are
// created.
TEST(Identify, FoldersAndArchivesMemberByMember) {
    std::string dir = testing_support::makeTempDir();
    std::string roms = dir + "/roms";
    ASSERT_EQ(mkdir(roms.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((roms + "/b-sub").c_str(), 0755), 0);
    writeFile(roms + "/b-sub/wd.bin", optionRom(0x0B412C56));
    writeFile(roms + "/a-readme.txt", textBytes("dumped with an EPROM reader\n"));
    writeFile(dir + "/outside.bin", bios(0x19F624A8));
    // The target lies beside the folder and not in it, so following the link would leave what the
    // user named. It holds a BIOS that would be identified, and no block for it may appear.
    ASSERT_EQ(symlink((dir + "/outside.bin").c_str(), (roms + "/c-link.bin").c_str()), 0);
    // An archive inside the archive is not opened, and says so.
    writeZip(dir + "/inner.zip", {{"ibm.bin", bios(0x19F624A8)}});
    const std::string inner = testing_support::readFile(dir + "/inner.zip");
    // Beside the BIOS there are a folder entry, which is to be passed over in silence, and a
    // member of 100001h bytes, one over 1 MB. Its zeros deflate to very little, so the limit has
    // to be applied to the decompressed size.
    writeZip(roms + "/d-set.zip", {{"xt/bios.bin", bios(0x2FE57EA0)},
                                   {"xt/", {}},
                                   {"huge.bin", std::vector<uint8_t>(0x100001, 0)},
                                   {"notes.txt", textBytes("two chips\n")},
                                   {"inner.zip", textBytes(inner)}});
    // A damaged archive: the signature, then nothing that can be read.
    writeFile(roms + "/e-broken.rom", concat(textBytes("PK\x03\x04"), std::vector<uint8_t>(100, 0x11)));
    // A member whose stored bytes were changed after it was written.
    writeZip(dir + "/stored.zip", {{"bad.bin", bios(0x2FE57EA0)}, {"good.bin", optionRom(0x36E44346)}}, true);
    std::vector<uint8_t> zip;
    {
        std::ifstream in(dir + "/stored.zip", std::ios::binary);
        // The stream-buffer iterators copy each byte as it is; the formatted kind would drop bytes
        // that look like white space.
        zip.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string marker = "HDCPROBE stand-in image";
    // The search stops at the first match, which lies in bad.bin because that member was written
    // first. Changing one bit there leaves good.bin and the list of members intact.
    auto at = std::search(zip.begin(), zip.end(), marker.begin(), marker.end());
    // Must hold before the next line writes through the iterator.
    ASSERT_NE(at, zip.end());
    *at ^= 0x20;
    writeFile(roms + "/f-stored.zip", zip);

    auto r = runProgram({"--identify", roms});
    EXPECT_EQ(r.status, 8);
    // The complete list of complaints, in the order of the names; a member is given as the
    // archive's path, a colon and its own name.
    EXPECT_EQ(r.err, "hdcprobe: " + roms + "/c-link.bin: a symbolic link out of the folder, not followed\n"
                     "hdcprobe: " + roms + "/d-set.zip:huge.bin: too large for a ROM image: over 1 MB after "
                     "decompression\n"
                     "hdcprobe: " + roms + "/e-broken.rom: a damaged ZIP archive: cannot read its list of members\n"
                     "hdcprobe: " + roms + "/f-stored.zip:bad.bin: damaged: its CRC does not match the archive's\n");
    // No block for the link, the folder entry, the oversized member, the broken archive or the
    // member with the changed byte. A text file does get one, since it was read and found to be no
    // ROM.
    EXPECT_EQ(blockHeads(r.out), (std::vector<std::string>{roms + "/a-readme.txt", roms + "/b-sub/wd.bin",
                                                           roms + "/d-set.zip:xt/bios.bin", roms + "/d-set.zip:notes.txt",
                                                           roms + "/d-set.zip:inner.zip", roms + "/f-stored.zip:good.bin"}));
    EXPECT_NE(r.out.find("= 2FE57EA0\n  CRC32 indicates       = IBM revision 05/09/86"), std::string::npos) << r.out;
    // The inner archive is treated as plain data: the size shown is that of its own bytes.
    EXPECT_NE(r.out.find(roms + "/d-set.zip:inner.zip\n  File                  = " + std::to_string(inner.size())),
              std::string::npos);
    EXPECT_NE(r.out.find("  Kind                  = not a ROM image\n"
                         "  Note                  = a ZIP archive inside the archive, not opened\n\n"),
              std::string::npos)
        << r.out;
    // The inner archive holds the BIOS that this line would name, so finding it would mean that
    // the inner archive had been opened.
    EXPECT_EQ(r.out.find("IBM revision 11/08/82"), std::string::npos) << "the inner archive's member";

    // A link inside the folder is followed; an empty folder holds nothing.
    ASSERT_EQ(symlink("b-sub/wd.bin", (roms + "/g-inside.bin").c_str()), 0);
    auto linked = runProgram({"--identify", roms + "/b-sub", roms + "/g-inside.bin"});
    EXPECT_EQ(linked.status, 0) << linked.err;
    std::string empty = dir + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    auto none = runProgram({"--identify", empty});
    // Status 2 says that there was nothing to judge at all, unlike a folder whose files are no
    // ROMs.
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "hdcprobe: " + empty + ": no file found in the folder\n");
}

// The fuzzer reads archives from memory: the kept ones read as from their files.
TEST(Identify, AnArchiveInMemoryReadsAsItsFile) {
    const std::string corpus = std::string(HDCPROBE_SOURCE_DIR) + "/fuzz/corpus/archive";
    // Counts the archives really compared, so that an empty folder, or one without archives,
    // cannot let the test pass unnoticed.
    int archives = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string path = entry.path().string(), text = testing_support::readFile(path);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        // An empty form means that the bytes are no archive; the kept inputs may include some of
        // those.
        if (app::archiveFormOf(bytes).empty()) continue;
        ++archives;
        for (bool json : {false, true}) {
            std::ostringstream fileOut, fileErr, memoryOut, memoryErr;
            // Both calls get the same path, one as a name for the bytes already held and the other
            // to open. Status, output and errors can therefore be compared as they are, with no
            // names to adjust, and in both output forms.
            EXPECT_EQ(app::identifyHeld(path, bytes, json, memoryOut, memoryErr),
                      app::identifyFiles({path}, json, fileOut, fileErr))
                << path;
            EXPECT_EQ(memoryOut.str(), fileOut.str()) << path;
            EXPECT_EQ(memoryErr.str(), fileErr.str()) << path;
        }
    }
    EXPECT_GT(archives, 0);
}

// Each member an archive of its own: a member that cannot be decompressed
// may leave nothing after it readable.
TEST(Identify, ZipMembersOfEveryMethodDecompressedOrRefusedInOneLine) {
    std::string dir = testing_support::makeTempDir();
    const auto wd = optionRom(0x0B412C56);
    RawMember badCrc = bzipped("wd.bin", wd);
    // One changed bit in the recorded CRC-32. The data is whole and decompresses, so just the
    // comparison afterwards can notice.
    badCrc.crc ^= 1;
    RawMember longer = bzipped("wd.bin", wd);
    // The data still decompresses to 8192 bytes, twice what the archive now says.
    longer.size = 4096;  // holds more than the archive says
    RawMember encrypted = deflated("wd.bin", wd);
    // Bit 0 of a ZIP entry's flags marks it as encrypted. The data is ordinary deflate, so the
    // refusal must come from the flag and not from a failed decompression.
    encrypted.flags = 1;
    const uint32_t crc = crcOf(wd);
    // The rows that spell out a member put the plain ROM bytes under another method number. For
    // 14, LZMA, the method is supported and the data fails; for 6, 9 and 77 the number alone leads
    // to the refusal, which names the method where it has a name.
    const struct {
        const char* file;
        RawMember member;
        std::string line;  // empty: identified
    } cases[] = {
        {"stored.zip", storedMember("wd.bin", wd), ""},
        {"deflated.zip", deflated("wd.bin", wd), ""},
        {"bzip2.zip", bzipped("wd.bin", wd), ""},
        {"bad-crc.zip", badCrc, "damaged: its CRC does not match the archive's"},
        {"longer.zip", longer, "damaged: it decompresses to another size than the archive says"},
        {"not-lzma.zip",
         {"wd.bin", wd, 14, wd.size(), crc},
         "damaged: its data cannot be decompressed (nothing after it can be read)"},
        {"encrypted.zip", encrypted, "encrypted: cannot be read"},
        {"aes.zip", {"wd.bin", wd, 99, wd.size(), crc, 1}, "encrypted: cannot be read"},
        {"implode.zip",
         {"wd.bin", wd, 6, wd.size(), crc},
         "cannot be read: compressed with Implode (method 6), which hdcprobe cannot decompress"},
        {"deflate64.zip",
         {"wd.bin", wd, 9, wd.size(), crc},
         "cannot be read: compressed with Deflate64 (method 9), which hdcprobe cannot decompress"},
        {"unknown.zip",
         {"wd.bin", wd, 77, wd.size(), crc},
         "cannot be read: compressed with an unknown method (method 77), which hdcprobe cannot decompress"},
    };
    for (const auto& c : cases) {
        writeRawZip(dir + "/" + c.file, {c.member});
        auto r = runProgram({"--identify", dir + "/" + c.file});
        // A member that was read must leave stderr empty; a refused one gives exactly one line
        // with archive, member and reason.
        EXPECT_EQ(r.err, c.line.empty() ? "" : "hdcprobe: " + dir + "/" + c.file + ":wd.bin: " + c.line + "\n") << c.file;
        // 9 and not 7, because what cannot be read may have been a ROM, and nothing else in the
        // run was identified.
        EXPECT_EQ(r.status, c.line.empty() ? 0 : 9) << c.file;
        if (c.line.empty()) {
            EXPECT_EQ(r.out.rfind(dir + "/" + c.file + ":wd.bin\n  File                  = 8192 bytes, CRC32 0B412C56\n", 0),
                      0u)
                << r.out;
        }
    }
}

// Status 0: everything identified. 7: no ROM left unidentified, but something was no ROM image or
// empty. 8: some identified and some not. 9: something not identified and nothing that was. 2:
// nothing could be opened or found. The table runs through these with single files and with
// mixtures.
TEST(Identify, ExitStatusSaysHowItWent) {
    std::string dir = testing_support::makeTempDir();
    writeFile(dir + "/known.bin", optionRom(0x0B412C56));
    writeFile(dir + "/unknown.bin", optionRom(0x12345678));
    writeFile(dir + "/text.txt", textBytes("no ROM\n"));
    writeFile(dir + "/empty.bin", {});
    // One byte over the limit of 1 MB, so it counts as unidentified and not as no ROM.
    writeFile(dir + "/huge.bin", std::vector<uint8_t>(0x100001, 0x90));
    // Has the size of a BIOS but no jump 16 bytes from its end, so it is read and judged to be no
    // ROM image.
    writeFile(dir + "/nojump.bin", std::vector<uint8_t>(8192, 0x90));
    // Exactly 1 MB, the largest size still read; together with the file one byte larger it fixes
    // the limit from both sides.
    std::vector<uint8_t> noise(0x100000);
    // A fixed start value makes the same bytes on each run, so the file cannot by chance look like
    // a ROM one day and not the next.
    uint32_t state = 1;
    // Each step of this generator updates the state and keeps its top 8 bits; the low bits of such
    // a generator repeat after short periods.
    for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    writeFile(dir + "/noise.bin", noise);
    writeFile(dir + "/damaged.zip", concat(textBytes("PK\x03\x04"), std::vector<uint8_t>(100, 0x11)));
    writeZip(dir + "/text.zip", {{"text.txt", textBytes("no ROM\n")}});
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    // Each file, member or pair is identified, not identified (a ROM image
    // no table knows, or what cannot be read and may have been one), or no
    // ROM image (read, and none; or empty).
    const struct {
        std::vector<std::string> files;
        int status;
    } cases[] = {
        {{"known.bin"}, 0},
        {{"known.bin", "text.txt"}, 7},
        {{"known.bin", "unknown.bin"}, 8},
        {{"known.bin", "empty.bin"}, 7},
        {{"known.bin", "text.zip"}, 7},
        {{"unknown.bin"}, 9},
        {{"text.txt", "nojump.bin"}, 7},
        {{"empty.bin"}, 7},
        {{"noise.bin"}, 7},
        {{"text.txt", "unknown.bin"}, 9},
        {{"huge.bin"}, 9},
        {{"damaged.zip"}, 9},
        {{"known.bin", "damaged.zip"}, 8},
        {{"known.bin", "missing.bin"}, 8},
        {{"missing.bin"}, 2},
        {{"missing.bin+none.bin"}, 2},
        {{"folder"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--identify"};
        for (const auto& f : c.files) args.push_back(dir + "/" + f);
        auto r = runProgram(args);
        // The last file's name is enough to tell the rows apart in a failure message.
        EXPECT_EQ(r.status, c.status) << c.files.back() << "\n" << r.err;
    }
    auto errors = runProgram({"--identify", dir + "/empty.bin", dir + "/huge.bin"});
    // Files that are empty or too large are errors and get no block.
    EXPECT_EQ(errors.out, "");
    EXPECT_EQ(errors.err, "hdcprobe: " + dir + "/empty.bin: the file is empty\n"
                          "hdcprobe: " + dir + "/huge.bin: too large for a ROM image: over 1 MB\n");
    // The option without any file after it is a usage error and shares status 2.
    auto noFiles = runProgram({"--identify"});
    EXPECT_EQ(noFiles.status, 2);
    // Options after the files are options: the colour is no file.
    auto after = runProgram({"--identify", dir + "/known.bin", "--color", "never", "--", dir + "/known.bin"});
    // The value after --color must not be taken for a file, and what follows "--" must be; a
    // misreading either way would show up as a file that cannot be opened.
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.err, "");
}

TEST(Identify, JsonParsedBackFieldByField) {
    std::string dir = testing_support::makeTempDir();
    // An XTIDE title whose version holds control and high bytes.
    sim::OptionRomStandIn xtide;
    // The length of 37 is 25 for the title, 4 blanks, 3 for "v2." and the 5 control and high
    // bytes. The NUL is added as a string of its own, so that the text goes on behind it with
    // "(c)".
    xtide.text = std::string("XTIDE Universal BIOS (XT)    v2.\x01\x1F\x80\xE1\xFF", 37) + std::string(1, '\0') + "(c)";
    xtide.textOffset = 10;
    writeFile(dir + "/xub.bin", sim::makeOptionRomStandIn(xtide));
    sim::BiosStandIn ibm;
    ibm.crc = 0x19F624A8;
    ibm.modelByte = 0xFE;
    ibm.dateText = "11/08/82";
    // Two copies make a file of 16384 bytes around an image of 8192, so that the two size fields
    // below have different values.
    writeFile(dir + "/ibm.bin", repeat(sim::makeBiosStandIn(ibm), 2));
    writeFile(dir + "/text.txt", textBytes("no ROM\n"));
    auto r = runProgram(
        {"--identify", "--format", "json", dir + "/xub.bin", dir + "/ibm.bin", dir + "/text.txt", dir + "/missing.bin"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, "hdcprobe: " + dir + "/missing.bin: cannot open: No such file or directory\n");
    // parse throws on malformed text, so control bytes that reached the output unescaped would
    // fail here.
    nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_TRUE(doc.is_array());
    // One entry for each argument and in their order, the file that could not be opened included.
    ASSERT_EQ(doc.size(), 4u);

    const auto& rom = doc[0];
    EXPECT_EQ(rom["path"], dir + "/xub.bin");
    EXPECT_TRUE(rom["member"].is_null());
    EXPECT_EQ(rom["kind"], "option ROM");
    EXPECT_EQ(rom["size"], 8192);
    EXPECT_EQ(rom["declared_size"], 8192);
    EXPECT_EQ(rom["checksum"], "00");
    EXPECT_EQ(rom["crc32"].get<std::string>().size(), 8u);
    EXPECT_EQ(rom["file_crc32"], rom["crc32"]) << "the window is the whole file";
    EXPECT_EQ(rom["sha1"].get<std::string>().size(), 40u);
    // Given as the two hexadecimal digits that the text form shows: 10h is 16 blocks, the 8192
    // bytes above.
    EXPECT_EQ(rom["size_byte"], "10");
    EXPECT_EQ(rom["size_judgement"], "usual for an XT-class hard disk controller");
    EXPECT_TRUE(rom["size_note"].is_null());
    EXPECT_EQ(rom["checksum_good"], true);
    EXPECT_EQ(rom["crc32_window"], "first 8 KB");
    EXPECT_EQ(rom["identified_by"], "XTIDE title");
    EXPECT_TRUE(rom["model_byte"].is_null());
    EXPECT_TRUE(rom["scans_expansion_roms"].is_null());
    EXPECT_EQ(rom["class"], "IDE");
    EXPECT_EQ(rom["identified"], true);
    EXPECT_TRUE(rom["error"].is_null());
    // The bytes as the PC shows them: code page 437 glyphs, NUL a blank.
    EXPECT_EQ(rom["identity"], (nlohmann::json{"XTIDE Universal BIOS (XT)",
                                               "v2.\u263A\u25BC\u00C7\u00DF\u00A0 (c)\u00A0\u00A0\u00A0\u00A0"
                                               "\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0"}));

    // The text form shows the same glyphs: no raw control or high byte.
    auto text = runProgram({"--identify", dir + "/xub.bin"});
    // The same ROM through the other output form, so both must use the same glyph table.
    EXPECT_NE(text.out.find("                          v2.\u263A\u25BC\u00C7\u00DF\u00A0 (c)"), std::string::npos)
        << text.out;

    // A BIOS: what its text block shows, field by field.
    const auto& xt = doc[1];
    EXPECT_EQ(xt["kind"], "motherboard BIOS");
    EXPECT_EQ(xt["size"], 16384);
    EXPECT_EQ(xt["image_size"], 8192);
    // A BIOS has no size byte; the fields are there all the same, with null, so each entry has the
    // same keys.
    EXPECT_TRUE(xt["declared_size"].is_null());
    EXPECT_TRUE(xt["size_byte"].is_null());
    EXPECT_EQ(xt["model_byte"], "FE");
    EXPECT_EQ(xt["model"], "XT");
    EXPECT_EQ(xt["date"], "11/08/82");
    EXPECT_EQ(xt["checksum"].get<std::string>().size(), 8u) << "a 32-bit sum";
    EXPECT_TRUE(xt["checksum_good"].is_null()) << "a BIOS's sum is shown, not judged";
    EXPECT_EQ(xt["crc32_window"], "last 8 KB");
    EXPECT_EQ(xt["crc32"], "19F624A8");
    EXPECT_EQ(xt["identified_by"], "catalogue");
    EXPECT_EQ(xt["class"], "XT");
    EXPECT_EQ(xt["scans_expansion_roms"], true);
    EXPECT_EQ(xt["identity"][0], "IBM revision 11/08/82");
    EXPECT_EQ(xt["identity"].size(), 4u);
    EXPECT_EQ(xt["notes"], (nlohmann::json{"2 copies of an 8 KB image"}));
    auto xtText = runProgram({"--identify", dir + "/ibm.bin"});
    // The checksum expected in the text comes from the JSON run, so this checks that the two forms
    // agree without having to know the sum.
    for (const std::string& shown :
         std::vector<std::string>{"  Model byte at FFFFE   = FE        (XT)\n", "  Date at FFFF5         = 11/08/82\n",
                                  "  Checksum of last 8 KB = " + xt["checksum"].get<std::string>() + "  ("})
        EXPECT_NE(xtText.out.find(shown), std::string::npos) << shown << "\nin:\n" << xtText.out;

    EXPECT_EQ(doc[2]["kind"], "not a ROM image");
    EXPECT_EQ(doc[2]["identified"], false);
    // "no ROM" and its line end are 7 bytes.
    EXPECT_EQ(doc[2]["size"], 7);
    // With no ROM image there is no 8 KB window to take this sum over, so the field is null.
    EXPECT_TRUE(doc[2]["crc32"].is_null());

    // For a file that was never read the kind is unknown, which is not the same as "not a ROM
    // image".
    EXPECT_TRUE(doc[3]["kind"].is_null());
    EXPECT_EQ(doc[3]["error"], "cannot open: No such file or directory");
}

TEST(Identify, NoLineOfIdentifyHelpOrMachineListIsWiderThan80Columns) {
    std::string dir = testing_support::makeTempDir();
    std::string deep = dir;
    for (int i = 0; i < 4; ++i) {
        // Each step adds 38 characters, so four of them make a path of over 150 columns, far wider
        // than the limit. That gives the headings a reason to be left out of the check below.
        deep += "/a-rather-long-folder-name-for-dumps-" + std::to_string(i);
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    sim::OptionRomStandIn big;
    big.sizeByte = 0x20;
    big.zeroChecksum = false;
    writeFile(deep + "/big.bin", sim::makeOptionRomStandIn(big));
    // Eight copies of an 8 KB BIOS, 64 KB, so the block carries a note about copies besides its
    // long catalogue text.
    writeFile(deep + "/turbo.bin", repeat(bios(0x8AACA1E3), 8));
    auto id = runProgram({"--identify", dir});
    // Makes sure that the catalogue text is there at all; otherwise the width check could pass on
    // output that lacks the lines it is meant for.
    ASSERT_NE(id.out.find("  CRC32 indicates       = \"T U R B O - XT 1986\""), std::string::npos) << id.out;
    // But the headings: a path is never broken, so that it can be copied.
    EXPECT_EQ(blockHeads(id.out), (std::vector<std::string>{deep + "/big.bin", deep + "/turbo.bin"}));
    std::string details;
    // Headings begin with the temporary folder's path and are dropped; what remains is the text
    // the program lays out itself.
    for (const std::string& line : splitLines(id.out))
        if (line.rfind(dir, 0) != 0) details += line + "\n";
    expectNarrow(details, "--identify");
    for (const char* option : {"--help", "--list-machines"}) {
        auto r = runProgram({option});
        EXPECT_EQ(r.status, 0);
        expectNarrow(r.out, option);
    }
}

// A name's control characters are shown escaped, never sent to the
// terminal; JSON gives the bytes of a name that is no UTF-8 in hex.
TEST(Identify, NamesWithControlCharactersOrBytesThatAreNoUtf8) {
    std::string dir = testing_support::makeTempDir();
    // A tab and an escape sequence that would colour a terminal's text, both allowed in a file
    // name on Linux.
    ASSERT_EQ(mkdir((dir + "/a\tb\x1b[31m").c_str(), 0755), 0);
    writeFile(dir + "/a\tb\x1b[31m/x.bin", optionRom(0x0B412C56));
    // E9h followed by a full stop is not valid UTF-8, since E9h announces a character of three
    // bytes.
    writeFile(dir + "/caf\xe9.bin", optionRom(0x0B412C56));
    writeZip(dir + "/set.zip", {{"r\x1b[2Jom.bin", optionRom(0x0B412C56)}});
    // The last name holds a bell character and does not exist, so that error lines are covered as
    // well as headings.
    auto r = runProgram({"--identify", dir, dir + "/gone\x07.bin"});
    // A name that needs escaping is put in quotes and written as in C: the tab as \t, ESC as \033,
    // the byte E9h as \351.
    EXPECT_EQ(blockHeads(r.out),
              (std::vector<std::string>{"\"" + dir + "/a\\tb\\033[31m/x.bin\"", "\"" + dir + "/caf\\351.bin\"",
                                        "\"" + dir + "/set.zip:r\\033[2Jom.bin\""}));
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err, "hdcprobe: \"" + dir + "/gone\\a.bin\": cannot open: No such file or directory\n");
    auto json = runProgram({"--identify", "--format", "json", dir + "/caf\xe9.bin", dir + "/set.zip"});
    auto doc = nlohmann::json::parse(json.out);
    // JSON text has to be valid UTF-8, so the bad byte is replaced in the path and the real bytes
    // are found in path_hex alone.
    EXPECT_EQ(doc[0]["path"], dir + "/caf\xef\xbf\xbd.bin");  // displayable, U+FFFD for the bad byte
    std::string hex;
    // Builds the expected hexadecimal form of the whole path, the temporary folder included. The
    // joined string is a temporary, which the range-based loop keeps alive until it ends.
    for (char c : dir + "/caf\xe9.bin") {
        char two[3];
        // Without the cast a plain char of E9h may be negative and would print as more than two
        // digits.
        std::snprintf(two, sizeof two, "%02X", static_cast<uint8_t>(c));
        hex += two;
    }
    EXPECT_EQ(doc[0]["path_hex"], hex);
    // A file outside any archive has no member, hence no bytes to show for one.
    EXPECT_TRUE(doc[0]["member_hex"].is_null());
    EXPECT_EQ(doc[1]["member"], "r\x1b[2Jom.bin");
    // This name is valid UTF-8, but the control character in it is reason enough to give the bytes
    // too: 1Bh stands second.
    EXPECT_EQ(doc[1]["member_hex"], "721B5B324A6F6D2E62696E");
}

TEST(Identify, PipesAreReadAndAFifoWithoutAWriterIsSaidNotWaitedOn) {
    std::string dir = testing_support::makeTempDir();
    const auto rom = optionRom(0x0B412C56);
    // The last argument sets up the pipe, and the program then opens it as /dev/fd/3. A pipe has
    // no size to ask for and cannot be rewound, so the image must be read to its end in one go.
    auto piped = runProgram({"--identify", "/dev/fd/3"}, "", "", [&] { testing_support::onAPipe(rom); });
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(blockHeads(piped.out), std::vector<std::string>{"/dev/fd/3"});
    EXPECT_NE(piped.out.find("  Kind                  = option ROM (55h AAh), 8192 bytes\n"), std::string::npos)
        << piped.out;
    // An archive on a pipe, read once and held.
    writeZip(dir + "/set.zip", {{"a.bin", rom}, {"b.bin", rom}});
    const std::string zip = testing_support::readFile(dir + "/set.zip");
    auto archive = runProgram({"--identify", "/dev/fd/3"}, "", "",
                              [&] { testing_support::onAPipe(std::vector<uint8_t>(zip.begin(), zip.end())); });
    EXPECT_EQ(archive.status, 0) << archive.err;
    // Both members are found although a ZIP archive keeps its list of members at the end, which a
    // reader cannot jump to on a pipe.
    EXPECT_EQ(blockHeads(archive.out), (std::vector<std::string>{"/dev/fd/3:a.bin", "/dev/fd/3:b.bin"}));

    // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    auto fifo = runProgram({"--identify", dir + "/fifo"});
    // It may have held a ROM, so it counts as unidentified and not as missing.
    EXPECT_EQ(fifo.status, 9);
    EXPECT_EQ(fifo.err, "hdcprobe: " + dir + "/fifo: a FIFO that nothing is writing to\n");
}

// Where the report's rules for banners and versions cut the text, the
// ROM's own follows on a line of its own; where they do not, nothing.
TEST(Identify, TheRomsOwnTextBesideTheReportsRule) {
    const std::string roms = std::string(HDCPROBE_SOURCE_DIR) + "/xt/roms/";
    std::string dir = testing_support::makeTempDir();
    sim::OptionRomStandIn current;  // a build whose version is no "v" 29 bytes behind its title
    // The explicit 48 keeps the NULs inside the string: 29 for the title with its frame, a NUL, 17
    // for the version and a NUL. Without the length the string would end at the first NUL and the
    // version would be lost.
    current.text = std::string("-=XTIDE Universal BIOS (XT)=-\0r631 (2025-02-01)\0", 48);
    // The frame's two characters come first, so the title proper starts at offset 10 as in the
    // build without a frame.
    current.textOffset = 8;
    writeFile(dir + "/xub-r631.bin", sim::makeOptionRomStandIn(current));
    // Titles longer than the report's 25 characters, in builds of both layouts.
    sim::OptionRomStandIn i386;
    // One character more than the text above, 49, because "386" is longer than "XT".
    i386.text = std::string("-=XTIDE Universal BIOS (386)=-\0r631 (2025-02-01)\0", 49);
    i386.textOffset = 8;
    writeFile(dir + "/xub-386.bin", sim::makeOptionRomStandIn(i386));
    sim::OptionRomStandIn xtPlus;
    // The literal is broken after E1h because a hexadecimal escape takes in every digit that
    // follows, and the 3 of the version would become part of it. The three NULs bring the
    // 26-character title to 29, where the version starts; with the version and its NUL that makes
    // 51.
    xtPlus.text = std::string(
        "XTIDE Universal BIOS (XT+)\0\0\0v2.0.0\xE1"
        "3 (2013-04-03)\0",
        51);
    xtPlus.textOffset = 10;
    writeFile(dir + "/xub-xtplus.bin", sim::makeOptionRomStandIn(xtPlus));
    auto r = runProgram({"--identify", roms + "GLABIOS_0.2.6_8X.ROM", roms + "pcxtbios-3.1.bin", dir + "/xub-r631.bin",
                         roms + "ide_xt-v2.0.0b3.bin", dir + "/xub-386.bin", dir + "/xub-xtplus.bin"});
    // An entry that goes on to the Class line directly shows that no line with the ROM's own text
    // stands between. Where the title is cut at 25 characters, the ROM's line gives it in full.
    for (const char* expected : {
             "  Identified as         = GLaBIOS\n                          Ver: 0.2.6-8X\n"
             "                          06/16/24\n  Class",
             "  Identified as         = Turbo XT BIOS v\n                          10/28/17\n"
             "  As the ROM has it     = Turbo XT BIOS v3.1 - 10/28/2017\n",
             "  Identified as         = XTIDE Universal BIOS (XT)\n                          ???\n"
             "  As the ROM has it     = r631 (2025-02-01)\n",
             "  Identified as         = XTIDE Universal BIOS (386\n                          ???\n"
             "  As the ROM has it     = XTIDE Universal BIOS (386)\n                          r631 (2025-02-01)\n",
             "  Identified as         = XTIDE Universal BIOS (XT+\n                          v2.0.0ß3 (2013-04-03) \n"
             "  As the ROM has it     = XTIDE Universal BIOS (XT+)\n  Class",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
    // The catalogue's own lines stand as the report has them, the missing
    // closing quote included.
    writeFile(dir + "/ibm-1982.bin", optionRom(0x03E0EE9A));
    // The expected piece runs from the unclosed quote to the Class line, so neither an added quote
    // nor a further line would pass.
    const std::string ibm = runProgram({"--identify", dir + "/ibm-1982.bin"}).out;
    EXPECT_NE(ibm.find("                          Used on 1st/2nd variation of 'IBM Fixed Disk Adapter\n  Class"),
              std::string::npos)
        << ibm;
    EXPECT_EQ(ibm.find("As the ROM has it"), std::string::npos) << ibm;
    // The report's rule takes this build's version whole.
    std::string whole = r.out.substr(r.out.find("ide_xt-v2.0.0b3.bin\n"));
    // Ends the copy at the blank line behind this block. Two more files follow in the run, so that
    // line is there, and their blocks, which do hold the words searched for next, are cut off.
    whole.resize(whole.find("\n\n"));
    EXPECT_EQ(whole.find("As the ROM has it"), std::string::npos) << whole;
    auto json = runProgram(
        {"--identify", "--format", "json", roms + "pcxtbios-3.1.bin", roms + "ide_xt-v2.0.0b3.bin", dir + "/xub-386.bin"});
    auto doc = nlohmann::json::parse(json.out);
    // Title and version are joined by a blank here, where the text form gives each a line of its
    // own.
    EXPECT_EQ(doc[2]["rom_text"], "XTIDE Universal BIOS (386) r631 (2025-02-01)");
    EXPECT_EQ(doc[2]["identity"][0], "XTIDE Universal BIOS (386");
    EXPECT_EQ(doc[0]["rom_text"], "Turbo XT BIOS v3.1 - 10/28/2017");
    EXPECT_EQ(doc[0]["identity"][0], "Turbo XT BIOS v");
    // Null means that the report's rule lost nothing of this ROM's text.
    EXPECT_TRUE(doc[1]["rom_text"].is_null());
}

}  // namespace

namespace {

// Dumps the report's catalogues lack are named from --identify's table of
// public dumps, forged here with the CRC-32s or banners of the real ones;
// the report itself still does not know them.
TEST(Identify, DumpsTheCataloguesLackNamedFromTheTableOfPublicDumps) {
    std::string dir = testing_support::makeTempDir();
    // ST11 2.0: 16 KB declaring 6 KB, matched by the whole file's CRC-32 or,
    // another build of the rest, by that of its declared size.
    sim::OptionRomStandIn st11;
    // 0Ch is 12 blocks of 512 bytes, 6144 bytes, while the file is 16384 bytes long. The two
    // lengths give the two CRC-32s that this test tells apart.
    st11.sizeByte = 0x0C;
    st11.imageSize = 16384;
    st11.crc = 0x521745FF;
    auto otherBuild = sim::makeOptionRomStandIn(st11);
    auto published = otherBuild;
    // The bytes that force the whole file's CRC-32 are put at 8192, behind the declared 6144, so
    // the CRC-32 of the first 6 KB that was set before stays true.
    sim::forceCrc32(published, 0, published.size(), 8192, 0x5C074B7A);
    // Also behind the declared size: this copy can be matched by its first 6 KB and not as a whole
    // file.
    otherBuild[12000] ^= 1;
    writeFile(dir + "/st11.bin", published);
    writeFile(dir + "/st11-other.bin", otherBuild);
    writeFile(dir + "/wdxt150.bin", optionRom(0xA83605EA));
    // 7665 bytes are no power of two and end without a jump, so neither size nor shape marks this
    // as a BIOS; its CRC-32 in the table has to do it.
    std::vector<uint8_t> tiny(7665, 0x90);  // 8086tiny's BIOS: no reset vector at its end
    sim::forceCrc32(tiny, 0, tiny.size(), 100, 0x3C3FAEEA);
    writeFile(dir + "/8086tiny.bin", tiny);
    sim::BiosStandIn xi;
    xi.size = 32768;
    xi.banner = "Xi 8088 BIOS, Version 1.0.3. Copyright (C) 2023";
    // The banner stands away from the image's start, so it must be searched for and not just
    // compared at a fixed place.
    xi.bannerOffset = 0x100;
    writeFile(dir + "/bios-xi8088.bin", sim::makeBiosStandIn(xi));

    struct Case {
        const char* file;
        std::string lines;
    } cases[] = {
        {"st11.bin",
         "  Known public dump     = \"SEAGATE ST11 BIOS REVISION 2.0.0\"\n"
         "                          Seagate ST-11M / ST-11R hard disk controller\n"
         "                          published as st11_bios_vers_2.0.bin\n"
         "  Matched by            = CRC32 of the file (table of public dumps)\n"
         "  Class                 = MFM/RLL\n"},
        {"st11-other.bin", "  Matched by            = CRC32 of first 6 KB (table of public dumps)\n"},
        {"wdxt150.bin",
         "  Known public dump     = \"IDE Superbios Rev. 1.0\"\n"
         "                          Western Digital WDXT-150 XT-attachment controller\n"},
        {"8086tiny.bin", "  Known public dump     = \"8086tiny BIOS Revision 1.61\"\n"},
        {"bios-xi8088.bin",
         "  Known public dump     = \"Xi 8088 BIOS, Version 1.0.3\"\n"
         "                          an open-source motherboard BIOS\n"
         "                          published as bios-xi8088.bin\n"
         "  Matched by            = its banner (table of public dumps)\n"
         "  Class                 = XT\n"},
    };
    for (const Case& c : cases) {
        auto r = runProgram({"--identify", dir + "/" + c.file});
        EXPECT_EQ(r.status, 0) << c.file << "\n" << r.out;
        EXPECT_NE(r.out.find(c.lines), std::string::npos) << c.file << "\n" << r.out;
        // These words belong to the report's answer for an unknown CRC-32; they must not stand
        // beside a name from the table.
        EXPECT_EQ(r.out.find("NOT IN MY DATABASE"), std::string::npos) << r.out;
    }
    auto json = runProgram({"--identify", "--format", "json", dir + "/8086tiny.bin", dir + "/wdxt150.bin"});
    auto doc = nlohmann::json::parse(json.out);
    // The kind comes from the table's row, since the bytes alone do not show a BIOS.
    EXPECT_EQ(doc[0]["kind"], "motherboard BIOS");
    EXPECT_EQ(doc[0]["identified_by"], "public dumps");
    EXPECT_EQ(doc[0]["matched_by"], "CRC32 of the file (table of public dumps)");
    EXPECT_EQ(doc[1]["identity"][0], "\"IDE Superbios Rev. 1.0\"");
    EXPECT_EQ(doc[1]["class"], "XTA");

    // An option ROM's row names no BIOS of the same CRC-32, and the report
    // keeps to its own catalogue.
    writeFile(dir + "/not-tiny.bin", bios(0xA83605EA));
    // The same CRC-32 names an option ROM above. In a BIOS image it must not, so a row has to
    // match in kind as well as in sum.
    EXPECT_NE(runProgram({"--identify", dir + "/not-tiny.bin"}).out.find("[UNABLE TO IDENTIFY]"), std::string::npos);
    // The dump that --identify has just named goes through a full report, where it must stay
    // unknown.
    auto report = runProgram({"--fast", "--option-rom", dir + "/st11.bin", "/NOPAUSE"});
    EXPECT_NE(report.out.find("[CRC NOT IN MY DATABASE]"), std::string::npos) << report.out;
    EXPECT_EQ(report.out.find("SEAGATE"), std::string::npos);
}

}  // namespace

namespace {

// Even and odd bytes, or low and high halves, of an image.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> split(const std::vector<uint8_t>& image, bool interleaved) {
    // Meant for images of even length; an odd last byte would be left out of both parts.
    const size_t half = image.size() / 2;
    std::vector<uint8_t> a(half), b(half);
    for (size_t i = 0; i < half; ++i) {
        // For the bytes 0 1 2 3, interleaved gives 0 2 and 1 3, and halves give 0 1 and 2 3. The
        // first part of the pair returned holds the image's first byte either way.
        a[i] = interleaved ? image[2 * i] : image[i];
        b[i] = interleaved ? image[2 * i + 1] : image[half + i];
    }
    return {a, b};
}

// Filler without the marks of a ROM. The seed fixes the bytes, so each run sees the same files,
// and different seeds keep two fillers from being taken for copies.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return out;
}

}  // namespace

// A folder as an emulator's ROM set lays it out: BIOSes in two chips side
// by side, the machine table's single images, diagnostic ROMs, a character
// ROM and one chip of a larger BIOS; each named once, and nothing paired
// that is a ROM image alone or one of more than two of a size.
TEST(Identify, ChipPairsInAFolderAndTheMachineTablesDumps) {
    const std::string dir = testing_support::makeTempDir();
    for (const char* sub :
         {"pc1512", "m240", "kaypro", "tandy", "z151", "diag", "ibm", "ps2m30", "equity", "rom", "clones", "three"})
        std::filesystem::create_directory(dir + "/" + sub);
    // A BIOS with a given size, model byte and CRC-32 of its last 8 KB. Split in two, neither chip
    // has that CRC-32, so the name can come from the joined image alone.
    auto forged = [](size_t size, uint32_t last8, uint8_t model) {
        sim::BiosStandIn b;
        b.size = size;
        b.crc = last8;
        b.modelByte = model;
        return sim::makeBiosStandIn(b);
    };
    // The PC1512's and the M240's BIOS as their chips, the Kaypro's as
    // halves, named by the CRC-32 of the joined image's last 8 KB.
    auto [pc1512Even, pc1512Odd] = split(forged(16384, 0x3E25CA45, 0xFF), true);
    // The odd chip has the higher number in its name and is written first; the expected heading
    // still gives the even one first.
    writeFile(dir + "/pc1512/40044.ic132", pc1512Odd);
    writeFile(dir + "/pc1512/40043.ic129", pc1512Even);
    auto [m240Even, m240Odd] = split(forged(32768, 0x5278B631, 0xFB), true);
    writeFile(dir + "/m240/m240 even.bin", m240Even);
    writeFile(dir + "/m240/m240 odd.bin", m240Odd);
    // A third file in the folder, but of another size, so it must not keep the two chips from
    // being paired.
    writeFile(dir + "/m240/readme.txt", textBytes("two chips\n"));
    // Here the names run against the content: the low half is b.bin and the high half a.bin. The
    // order must come from trying the joined image, not from sorting the names.
    auto [kayproLow, kayproHigh] = split(forged(8192, 0xD1835463, 0xFE), false);
    writeFile(dir + "/kaypro/b.bin", kayproLow);
    writeFile(dir + "/kaypro/a.bin", kayproHigh);
    // A single image by its whole CRC-32 or its last 8 KB; a diagnostic ROM.
    auto tandy = forged(65536, 0x23416B39, 0xFF);
    // The image is 64 KB and the patch goes in at 100h, far below the last 8 KB, so both forced
    // CRC-32s hold. The test expects the match by the whole file to be the one reported.
    sim::forceCrc32(tandy, 0, tandy.size(), 0x100, 0x0E016ECF);
    writeFile(dir + "/tandy/sx.bin", tandy);
    writeFile(dir + "/z151/z151.bin", forged(16384, 0x8C586AA3, 0xFE));
    writeFile(dir + "/diag/ruuds.bin", forged(32768, 0xE5FA8CEA, 0x39));
    // What is no BIOS or option ROM: a character ROM, the 5160's U19 chip
    // and a PS/2 model 30's even chip alone.
    auto font = noise(8192, 1);
    // Noise with the right CRC-32: nothing in the bytes hints at what the chip is, so kind and
    // name must both come from the table.
    sim::forceCrc32(font, 0, font.size(), 0, 0x0BF56D70);
    auto u19 = noise(32768, 2);
    sim::forceCrc32(u19, 0, u19.size(), 0, 0x758FF036);
    auto even = noise(32768, 3);
    sim::forceCrc32(even, 0, even.size(), 0, 0x8540A875);
    writeFile(dir + "/ibm/5788005.u33", font);
    writeFile(dir + "/ibm/68x4370.u19", u19);
    writeFile(dir + "/ps2m30/even.bin", even);
    // The Equity LT's even chip, listed as a BIOS of its own, shaped as one.
    auto equity = forged(8192, 0x11111111, 0xFF);
    // In an 8 KB image the patch changes the CRC-32 of the last 8 KB too, so the value forced when
    // it was built no longer holds and just this one counts.
    sim::forceCrc32(equity, 0, equity.size(), 0x100, 0x186423AC);
    writeFile(dir + "/equity/even.bin", equity);
    // Never paired: an option ROM beside a chip of its size, two BIOSes
    // that no table names, and three chips of one size.
    writeFile(dir + "/rom/wd.bin", optionRom(0x8E9E2BD4));
    // The chips made above are 16384 bytes each, so the condition is false and 8192 bytes of noise
    // are written, the size of the ROM beside it.
    writeFile(dir + "/rom/half.bin", m240Even.size() == 8192 ? m240Even : noise(8192, 4));
    // Equal in size and lying side by side, but each is a complete BIOS by its shape and no table
    // knows the two joined.
    writeFile(dir + "/clones/one.bin", forged(8192, 0x12345678, 0xFE));
    writeFile(dir + "/clones/two.bin", forged(8192, 0x9ABCDEF0, 0xFE));
    auto [v1, v2] = split(forged(16384, 0x3E25CA45, 0xFF), true);
    // The first two would make a known image if joined. The third file of the same size is what
    // forbids it, since more than two candidates are not paired.
    writeFile(dir + "/three/1.bin", v1);
    writeFile(dir + "/three/2.bin", v2);
    writeFile(dir + "/three/3.bin", noise(8192, 5));

    auto r = runProgram({"--identify", dir});
    // Several rows may share a heading, each checking another piece of the same block. A heading
    // that ends in "+" stands for a pair and leaves out the second path.
    struct Case {
        const char* head;
        const char* lines;
    } cases[] = {
        {"/diag/ruuds.bin", "  Kind                  = diagnostic ROM, 32768 bytes, ends at FFFFFh\n"},
        {"/diag/ruuds.bin",
         "  Known public dump     = Ruud's Diagnostic ROM v5.4\n"
         "                          a diagnostic ROM made for the BIOS socket, no BIOS\n"},
        {"/kaypro/b.bin+", "  Note                  = low half from "},
        {"/kaypro/b.bin+", "  Known public dump     = BIOS of the Kaypro PC\n"},
        {"/ibm/5788005.u33",
         "  Kind                  = character ROM, 8192 bytes\n"
         "  Known public dump     = IBM CGA/MDA character ROM 5788005\n"},
        {"/ibm/68x4370.u19", "  Known public dump     = IBM 5160 BIOS of 05/09/86, U19 chip 68X4370\n"},
        {"/m240/m240 even.bin+", "  Matched by            = CRC32 of last 8 KB (table of public dumps)\n"},
        {"/m240/m240 even.bin+", "  Known public dump     = BIOS of the Olivetti M240\n"},
        {"/pc1512/40043.ic129+",
         "  Known public dump     = BIOS of the Amstrad PC1512\n"
         "                          a motherboard BIOS for an 8086 machine, in two chips\n"
         "                          named after its machine in 86Box's machine table\n"},
        {"/ps2m30/even.bin", "  Known public dump     = even chip of the BIOS of the IBM PS/2 model 30\n"},
        {"/equity/even.bin",
         "  Kind                  = one chip of a BIOS image, 8192 bytes\n"
         "  Known public dump     = even chip of the BIOS of the Epson Equity LT\n"},
        {"/tandy/sx.bin", "  Matched by            = CRC32 of the file (table of public dumps)\n"},
        {"/z151/z151.bin", "  Known public dump     = BIOS of the Zenith Data Systems Z-151\n"},
    };
    std::vector<std::string> blocks;
    std::string block;
    // Gathers lines until a blank one, which closes a block. The line end added to the output
    // makes sure that the last block is closed as well.
    for (const std::string& line : splitLines(r.out + "\n")) {
        if (!line.empty()) {
            block += line + "\n";
            continue;
        }
        // Without this test two blank lines in a row would add an empty block.
        if (!block.empty()) blocks.push_back(block);
        block.clear();
    }
    for (const Case& c : cases) {
        const std::string head = dir + c.head;
        // Matches on the start of the block, so a chip's own heading and that of a pair beginning
        // with the same file would both do; the counts below tell them apart.
        auto at = std::find_if(blocks.begin(), blocks.end(), [&](const std::string& b) { return b.rfind(head, 0) == 0; });
        // Ends the test before the iterator is used on the next line.
        ASSERT_NE(at, blocks.end()) << c.head << "\n" << r.out;
        EXPECT_NE(at->find(c.lines), std::string::npos) << c.head << "\n" << *at;
    }
    // Each pair once, under both its files' names, and never its files alone.
    const std::vector<std::string> names = blockHeads(r.out);
    // A chip used in a pair must not turn up alone as well, or one BIOS would be reported up to
    // three times.
    for (const char* alone : {"/pc1512/40043.ic129", "/pc1512/40044.ic132", "/m240/m240 odd.bin", "/kaypro/a.bin"})
        EXPECT_EQ(std::count(names.begin(), names.end(), dir + alone), 0) << alone << "\n" << r.out;
    EXPECT_EQ(std::count(names.begin(), names.end(), dir + "/pc1512/40043.ic129+" + dir + "/pc1512/40044.ic132"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), dir + "/kaypro/b.bin+" + dir + "/kaypro/a.bin"), 1);
    // The files that must stay apart are each named exactly once: not paired, but not dropped
    // either.
    for (const char* alone : {"/rom/wd.bin", "/rom/half.bin", "/clones/one.bin", "/clones/two.bin", "/three/1.bin",
                              "/three/2.bin", "/three/3.bin"})
        EXPECT_EQ(std::count(names.begin(), names.end(), dir + alone), 1) << alone << "\n" << r.out;
    // Looks for the start of a pair's heading, whichever file might have been joined to the first.
    EXPECT_EQ(r.out.find("/three/1.bin+"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("/rom/wd.bin+"), std::string::npos) << r.out;

    // An emulator's ROM set zipped: the chips in one of its folders paired
    // as a folder's are, beside a member that is named alone.
    auto stored = [](const std::string& name, const std::vector<uint8_t>& bytes) {
        // Stored with its true size and CRC-32, so the archive itself gives no cause for complaint
        // and just the pairing is tested.
        return testing_support::RawMember{name, bytes, 0, bytes.size(), sim::crc32Of(bytes.data(), bytes.size())};
    };
    // The odd chip comes first in the archive, so the pairing cannot rest on the order of the
    // members.
    writeFile(dir + "/set.zip",
              testing_support::zipOf({stored("pc1512/40044.ic132", pc1512Odd), stored("pc1512/40043.ic129", pc1512Even),
                                      stored("wd.bin", optionRom(0x8E9E2BD4))}));
    const std::vector<std::string> zipped = blockHeads(runProgram({"--identify", dir + "/set.zip"}).out);
    // The archive's path appears once, before the first chip; the second is given by its member
    // name alone. The unpaired ROM is still named.
    EXPECT_EQ(zipped,
              (std::vector<std::string>{dir + "/set.zip:pc1512/40043.ic129+pc1512/40044.ic132", dir + "/set.zip:wd.bin"}));

    auto json = nlohmann::json::parse(runProgram({"--identify", "--format", "json", dir + "/kaypro"}).out);
    // Two files in the folder but one entry, since the pair is reported as a single image.
    ASSERT_EQ(json.size(), 1u) << json.dump(2);
    EXPECT_EQ(json[0]["paired_as"], "low and high halves");
    // The parts are listed in the order in which they were joined, low half first.
    EXPECT_EQ(json[0]["parts"][0], dir + "/kaypro/b.bin");
    EXPECT_EQ(json[0]["identity"][2], "named after its machine in 86Box's machine table");
    EXPECT_EQ(json[0]["identified"], true);
}
