// Checksum and CRC-32 of memory blocks, read through the machine services.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <random>

#include "measure/checksum.h"
#include "measure/crc32.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "tests/support.h"

using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

// The characters are taken by the length field and not up to a terminator, so a comparison covers
// exactly what the Text counts.
std::string str(const Text& t) { return std::string(t.chars, t.length); }

// Eight digits and the terminator fill the nine bytes. The zero padding matters: 1FE000h must
// become "001FE000" to equal the checksum's text.
std::string hex8(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// The probe's view of a simulated PC, with blocks placed in its RAM.
class Measure : public ::testing::Test {
protected:
    // The functions under test take no machine and no flags as arguments, so both are set up here
    // for each test: flags left by an earlier test are cleared, and run.pc becomes the machine
    // whose memory is read.
    void SetUp() override {
        clearRunFlags();
        sim::install(&run.pc);
    }
    void place(uint16_t segment, const std::vector<uint8_t>& bytes) {
        // Segment 3000h becomes linear address 30000h. The result needs 20 bits, more than the
        // segment's own type holds.
        run.pc.memory.load(static_cast<uint32_t>(segment) << 4, bytes);
    }
    ProbeRun run{sim::MachineConfig()};
};

TEST_F(Measure, CheckValues) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t crc;
        const char* sum;
    };
    // The sums can be checked by hand: 'a', 'b' and 'c' are 97 + 98 + 99 = 294 = 126h, and 8192
    // bytes of FFh give 8192 * 255 = 1FE000h. The zero block has the sum 0 but a CRC that is not
    // 0.
    const Case cases[] = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xCBF43926, "000001DD"},
        {{'a', 'b', 'c'}, 0x352441C2, "00000126"},
        {std::vector<uint8_t>(8192, 0xFF), 0xB4293435, "001FE000"},
        {std::vector<uint8_t>(8192, 0x00), 0xD8F49994, "00000000"},
    };
    for (const Case& c : cases) {
        // A block at segment 3000h with other bytes right behind it.
        std::vector<uint8_t> padded = c.bytes;
        // One byte read too many would take in a 5Ah and change both results.
        padded.insert(padded.end(), 16, 0x5A);
        place(0x3000, padded);
        int32_t n = static_cast<int32_t>(c.bytes.size());
        int32_t crc = getCrc32longInt(0x3000, n);
        EXPECT_EQ(static_cast<uint32_t>(crc), c.crc) << c.sum;
        EXPECT_EQ(str(getCs32BitString(0x3000, n)), c.sum);
        // Applies to three of the four cases; 352441C2h has its top bit clear and stays positive.
        if (c.crc & 0x80000000u) {
            EXPECT_LT(crc, 0) << "the bit pattern comes back as a negative number";
        }
    }
}

TEST_F(Measure, TableIsTheReflectedEdb88320Table) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // One step for each bit of the index, lowest first. For n = 128 seven steps only shift,
        // down to 1, and the eighth leaves EDB88320h, so that is entry 128.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        EXPECT_EQ(crc32Table[n], c) << n;
    }
}

TEST_F(Measure, AgreesWithZlibOnRandomBlocksReadingEachByteOnce) {
    // A fixed seed gives the same blocks in each run, so a failure can be repeated.
    std::mt19937 rng(20251005);
    std::vector<size_t> sizes = {1, 2, 255, 4096, 8191, 32768, 65535, 65536};
    // Gives 1 to 65536: never an empty block and never one that wraps, as both have tests of their
    // own.
    for (int i = 0; i < 8; ++i) sizes.push_back(1 + rng() % 65536);
    for (size_t n : sizes) {
        std::vector<uint8_t> block(65536 + 16);
        for (auto& b : block) b = static_cast<uint8_t>(rng());
        place(0x2000, block);
        uint32_t expectedSum = 0;
        for (size_t i = 0; i < n; ++i) expectedSum += block[i];
        // The inner call returns zlib's starting value, which the outer one carries over the
        // block.
        uLong expectedCrc = crc32(crc32(0L, Z_NULL, 0), block.data(), static_cast<uInt>(n));

        // The counter runs on through the loop, so only its growth is compared. Exactly n reads
        // means that no byte is fetched twice or skipped.
        uint64_t before = run.pc.memory.readCount();
        int32_t crc = getCrc32longInt(0x2000, static_cast<int32_t>(n));
        EXPECT_EQ(run.pc.memory.readCount() - before, n);
        EXPECT_EQ(static_cast<uint32_t>(crc), expectedCrc) << n;

        before = run.pc.memory.readCount();
        EXPECT_EQ(str(getCs32BitString(0x2000, static_cast<int32_t>(n))), hex8(expectedSum)) << n;
        EXPECT_EQ(run.pc.memory.readCount() - before, n);
    }
}

// A ROM may declare up to 255 blocks of 512 bytes: past 64 KB the offset
// wraps within the segment, so the block is read again from its start.
TEST_F(Measure, CountsBeyond64KWrapWithinTheSegment) {
    std::mt19937 rng(20261222);
    std::vector<uint8_t> block(65536 + 16);
    for (auto& b : block) b = static_cast<uint8_t>(rng());
    place(0x2000, block);
    // One byte past the wrap, half a segment past it, and the largest declared size, 255 * 512 =
    // 130560.
    for (size_t n : {size_t{65537}, size_t{65536 + 32769}, size_t{255 * 512}}) {
        std::vector<uint8_t> wrapped(n);
        // Byte 65536 is block[0] again. The 16 extra random bytes lie at 30000h, right behind the
        // segment, so code that ran on instead of wrapping would pick them up and differ.
        for (size_t i = 0; i < n; ++i) wrapped[i] = block[i & 0xFFFF];
        uint32_t expectedSum = 0;
        for (uint8_t b : wrapped) expectedSum += b;
        uLong expectedCrc = crc32(crc32(0L, Z_NULL, 0), wrapped.data(), static_cast<uInt>(n));
        EXPECT_EQ(static_cast<uint32_t>(getCrc32longInt(0x2000, static_cast<int32_t>(n))), expectedCrc) << n;
        EXPECT_EQ(str(getCs32BitString(0x2000, static_cast<int32_t>(n))), hex8(expectedSum)) << n;
    }
}

// The count is taken once before both calls, so a single comparison at the end covers the CRC and
// the checksum.
TEST_F(Measure, EmptyBlockReadsNothing) {
    uint64_t before = run.pc.memory.readCount();
    EXPECT_EQ(getCrc32longInt(0xF000, 0), 0);
    EXPECT_EQ(str(getCs32BitString(0xF000, 0)), "00000000");
    EXPECT_EQ(run.pc.memory.readCount(), before);
}

// The two empty lines put the heading at index 2, the row whose colour the tests below look at;
// its column 0 is a blank, so they take column 1.
const std::vector<std::string> kBlockHead = {"", "", " CRITICAL ERROR:", "    Programmer mistake."};

// The problem line comes from the caller because the two functions word it differently: the
// checksum's ends with a full stop and the CRC's does not.
std::vector<std::string> negativeBlock(const char* function, const char* problem, const std::string& count) {
    std::vector<std::string> lines = kBlockHead;
    lines.push_back(std::string("    Location: Function '") + function + "'");
    lines.push_back(problem);
    lines.push_back("             Passed was :" + count);
    lines.push_back("    Aborting ...");
    lines.push_back("");
    return lines;
}

// The smaller of the two lengths keeps the range inside the vector, so output that is too short
// shows up as a failed comparison.
std::vector<std::string> head(const std::vector<std::string>& lines, size_t n) {
    return std::vector<std::string>(lines.begin(), lines.begin() + std::min(n, lines.size()));
}

TEST_F(Measure, NegativeCountOfTheChecksumGoesThroughTheReportWithAPause) {
    // INT_MIN has no positive counterpart in 32 bits, so it shows whether the number is printed
    // correctly at the far end of the range.
    const std::pair<int32_t, std::string> counts[] = {{-1, "-1"}, {INT_MIN, "-2147483648"}};
    for (const auto& [count, shown] : counts) {
        // Each count gets its own machine, so that screen, report file and key counter start
        // empty. The fixture's setup is repeated for it, and reportToFile is set only after the
        // flags are cleared.
        ProbeRun r{sim::MachineConfig()};
        clearRunFlags();
        sim::install(&r.pc);
        r.openReportFile();
        reportToFile = 1;
        r.pc.keyboard.addScript("k");
        uint64_t before = r.pc.memory.readCount();
        // The error text has eight characters, as many as a checksum.
        EXPECT_EQ(str(getCs32BitString(0xF000, count)), "[Error] ");
        EXPECT_EQ(r.pc.memory.readCount(), before);
        auto expected = negativeBlock("getCs32BitString", "    Problem: Passed a negative count.", shown);
        EXPECT_EQ(head(r.screenLines(), expected.size()), expected);
        std::string file;
        // The file is compared whole, so the key prompt, which does appear in the output, must not
        // be in it.
        for (const auto& l : expected) file += l + "\r\n";
        EXPECT_EQ(r.reportFile(), file);
        EXPECT_EQ(r.pc.keyboard.keysTaken(), 1) << "waits for a key";
        EXPECT_NE(r.output().find("Press a key to continue "), std::string::npos);
        EXPECT_EQ(r.pc.console.screen().transcriptRows()[2][1].color, 12);
        EXPECT_EQ(r.pc.console.screen().color(), 7);
        EXPECT_EQ(abortRequested, 0) << "only the calculation is given up";
    }
    ProbeRun quiet{sim::MachineConfig()};
    clearRunFlags();
    sim::install(&quiet.pc);
    pauseDisabled = 1;
    // A key is queued here too: a count of 0 then means that none was asked for, not that none was
    // there.
    quiet.pc.keyboard.addScript("k");
    EXPECT_EQ(str(getCs32BitString(0xF000, -1)), "[Error] ");
    EXPECT_EQ(quiet.pc.keyboard.keysTaken(), 0);
    EXPECT_EQ(quiet.output().find("Press a key"), std::string::npos);
}

TEST_F(Measure, NegativeCountOfTheCrcGoesToTheConsoleOnly) {
    // File, flag and queued key are the same as in the checksum's test, so the empty file and the
    // untouched key show that this function uses neither.
    run.openReportFile();
    reportToFile = 1;
    run.pc.keyboard.addScript("k");
    // Colour 3 is neither the 12 of the other report nor the 7 it ends with, so a change or a
    // reset would both be seen.
    run.pc.console.setTextColor(3);
    uint64_t before = run.pc.memory.readCount();
    // A refused count returns 0, the same as an empty block; a caller cannot tell them apart by
    // the value.
    EXPECT_EQ(getCrc32longInt(0xF000, -1), 0);
    EXPECT_EQ(run.pc.memory.readCount(), before);
    auto expected = negativeBlock("getCrc32longInt", "    Problem: Passed a negative count", "-1");
    EXPECT_EQ(head(run.screenLines(), expected.size()), expected);
    EXPECT_EQ(run.reportFile(), "");
    EXPECT_EQ(run.pc.keyboard.keysTaken(), 0);
    EXPECT_EQ(run.output().find("Press a key"), std::string::npos);
    EXPECT_EQ(run.pc.console.screen().transcriptRows()[2][1].color, 3) << "the colour is left alone";

    EXPECT_EQ(getCrc32longInt(0xF000, INT_MIN), 0);
    // The second report stands below the first on the same screen, so its line is searched for
    // instead of being compared from the top.
    EXPECT_NE(findLine(run.screenLines(), "             Passed was :-2147483648"), -1);
}

}  // namespace
