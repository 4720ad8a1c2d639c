// hdcprobe --identify: ROM dumps identified without a report run.
#include <gtest/gtest.h>

#include "sim/standin.h"
#include "tests/support.h"

using testing_support::runProgram;
using testing_support::writeFile;

namespace {

TEST(Identify, BothKindsOfImageAndAMissingFileAmongThem) {
    std::string dir = testing_support::makeTempDir();
    sim::OptionRomStandIn rom;
    rom.sizeByte = 0x10;
    rom.crc = 0x0B412C56;
    writeFile(dir + "/wdxt.bin", sim::makeOptionRomStandIn(rom));
    sim::BiosStandIn bios;
    bios.size = 65536;  // a whole 64 KB dump: judged by its last 8 KB
    bios.crc = 0x7EDD3233;
    bios.modelByte = 0xFC;
    bios.dateText = "01/10/84";
    writeFile(dir + "/at.bin", sim::makeBiosStandIn(bios));
    auto r = runProgram({"--identify", dir + "/wdxt.bin", dir + "/missing.bin", dir + "/at.bin"});
    EXPECT_EQ(r.status, 1) << "one file failed";
    EXPECT_EQ(r.err, "hdcprobe: " + dir + "/missing.bin: cannot open: No such file or directory\n");
    EXPECT_EQ(r.out, dir + "/wdxt.bin: option ROM (55h AAh), 8192 bytes\n"
                           "  Declared size         = 8 KB (third byte is 10): usual for an XT-class hard disk controller\n"
                           "  Checksum (8-bit)      = 00  (good)\n"
                           "  CRC32 of first 8 KB   = 0B412C56\n"
                           "  CRC32 indicates       = Western Digital\n"
                           "                          \"62-000128-000\" on ROM sticker\n"
                           "                          ROM was seen on a WDXT-GEN\n"
                           "  Class                 = MFM\n"
                           "\n" +
                         dir + "/at.bin: motherboard BIOS, 65536 bytes, mapped to end at FFFFFh\n"
                               "  Model byte at FFFFE   = FC        (AT or XT-286)\n"
                               "  Date at FFFF5         = 01/10/84\n"
                               "  Checksum of last 8 KB = " +
                         r.out.substr(r.out.find("Checksum of last 8 KB = ") + 24, 8) +
                         "  (simple byte addition)\n"
                         "  CRC32 of last 8 KB    = 7EDD3233\n"
                         "  CRC32 indicates       = IBM revision 01/10/84\n"
                         "                          For IBM AT (IBM 5170)\n"
                         "                          Contains \"6181028 COPR. IBM 1984\"\n"
                         "  Class                 = AT\n");
}

TEST(Identify, JudgementsSignaturesAndXtide) {
    std::string dir = testing_support::makeTempDir();
    sim::OptionRomStandIn odd;
    odd.sizeByte = 0x41;
    odd.imageSize = 0x41 * 512;
    writeFile(dir + "/odd.bin", sim::makeOptionRomStandIn(odd));
    sim::OptionRomStandIn big;
    big.sizeByte = 0x20;
    big.zeroChecksum = false;
    writeFile(dir + "/big.bin", sim::makeOptionRomStandIn(big));
    sim::OptionRomStandIn xtide;
    xtide.text = std::string("XTIDE Universal BIOS (XT)    v1.1.5 (2011-05-01)");
    xtide.textOffset = 10;
    writeFile(dir + "/xub.bin", sim::makeOptionRomStandIn(xtide));
    sim::BiosStandIn small;
    small.size = 4096;  // smaller than 8 KB: the rest of the block reads FFh
    writeFile(dir + "/small.bin", sim::makeBiosStandIn(small));
    sim::BiosStandIn turbo;
    turbo.banner = "Super PC BIOS v1.0";
    writeFile(dir + "/turbo.bin", sim::makeBiosStandIn(turbo));
    auto r = runProgram({"--identify", dir + "/odd.bin", dir + "/big.bin", dir + "/xub.bin", dir + "/small.bin",
                         dir + "/turbo.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* expected : {
             "  Declared size         = 32.5 KB (third byte is 41): not a whole number of KB: suspect a corrupt ROM\n",
             "  Declared size         = 16 KB (third byte is 20): large for an XT-class hard disk controller; CRC-32 "
             "over the first 8 KB\n",
             "  Checksum (8-bit)      = ",
             "  Identified as         = XTIDE Universal BIOS (XT)\n                          v1.1.5 (2011-05-0\n",
             "  Class                 = IDE\n",
             "  (smaller than 8 KB: the rest of FE000h-FFFFFh reads FFh as empty sockets would)\n",
             "  BIOS identified as    = [UNABLE TO IDENTIFY]\n",
             "  Identified as         = Super PC BIOS v\n",
             "  Class                 = PC\n",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;
    EXPECT_NE(r.out.find("(should be 00)"), std::string::npos);
}

TEST(Identify, UnreadableOrOversizedFilesAndNoFiles) {
    std::string dir = testing_support::makeTempDir();
    writeFile(dir + "/empty.bin", {});
    writeFile(dir + "/huge.bin", std::vector<uint8_t>(70000, 0x90));
    auto r = runProgram({"--identify", dir + "/empty.bin", dir + "/huge.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("empty.bin: the file is empty\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("huge.bin: neither an option ROM"), std::string::npos) << r.err;
    auto none = runProgram({"--identify"});
    EXPECT_EQ(none.status, 2);
}

}  // namespace
