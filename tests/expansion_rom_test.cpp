// Report section 3, the BIOS expansion ROM at C8000h, on stand-in ROMs.
#include <gtest/gtest.h>

#include <set>

#include "controller/expansionRom.h"
#include "measure/crc32.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "tests/expansion_rom_run.h"
#include "tests/support.h"

using namespace expansion_rom_test;
using testing_support::findLine;

namespace {

// Pads the size to ten columns so that the bracket starts in the same place for every size: "8 KB"
// gets six blanks, "32.5 KB" three. The size must not be longer than ten characters, since the
// unsigned subtraction would wrap round to a huge count. The hex text is passed in, not derived,
// so a wrong conversion in the section cannot repeat itself here.
std::string declaredLine(const std::string& size, const char* hex) {
    return "Declared size          = " + size + std::string(10 - size.size(), ' ') + "(third byte is " + hex + ")";
}

// Adds up the first count bytes of the image itself, so the expected figure does not come from the
// section under test. The image must hold at least count bytes, because byteSumHex indexes without
// a check. Both labels are 25 characters wide, the width of kIndent.
std::string checksumLine(const std::vector<uint8_t>& image, size_t count, bool first8k = false) {
    return std::string(first8k ? "Checksum of first 8 KB = " : "Checksum of that size  = ") + byteSumHex(image, count)
           + "  (simple byte addition)";
}

// Ends the reports of the size byte cases, with a blank line before the message. The XTIDE and the
// unidentified ROM reports have no such blank line and spell out their own ending.
const std::vector<std::string> kAborting = {"", "           Aborting ...", ""};

// Colours of the written (non-blank) cells of a screen line.
std::set<int> coloursOf(const sim::Screen::Row& row) {
    // A line in one colour gives a set of one and a line without text gives an empty set.
    // Comparing with a single colour therefore fails for a mixed line and for an empty one alike.
    std::set<int> colours;
    for (const sim::Cell& c : row)
        if (c.ch != ' ') colours.insert(c.color);
    return colours;
}

// The index found in the report is used on the screen cells too. That holds because runSection has
// compared the two line by line; if that check failed, the colour looked at here may belong to
// another line. The ASSERT leaves only this helper, and the calling test goes on.
void expectColour(const SectionResult& s, const std::string& line, int colour) {
    int at = findLine(s.report, line);
    ASSERT_GE(at, 0) << line;
    EXPECT_EQ(coloursOf(s.cells[static_cast<size_t>(at)]), std::set<int>{colour}) << line;
}

// A catalogued ROM is identified whatever its checksum; one other than 00
// is warned of in the normal colour, and the section goes on.
TEST(ExpansionRom, IdentifiedControllerRomIsReportedWithAChecksumOfZeroOrNot) {
    for (bool zeroChecksum : {true, false}) {
        SCOPED_TRACE(zeroChecksum ? "checksum 00" : "checksum other than 00");
        auto image = standIn(0x10, 0x36E44346, zeroChecksum);
        // The last two of the eight hex digits are the low byte of the sum, which is the 8-bit
        // checksum: a sum of 000A1B3C would give 3C.
        const std::string sum = byteSumHex(image, 8192).substr(6);
        ASSERT_EQ(sum == "00", zeroChecksum);
        SectionResult s = runSection(image);
        const std::string warning = " WARNING - The 8-bit checksum of the declared size is " + sum + ".";
        std::vector<std::string> lines = {declaredLine("8 KB", "10"), checksumLine(image, 8192)};
        // The warning block stands between the checksum and the CRC lines, with two blank lines on
        // either side. The lines after it are the same in both runs.
        if (!zeroChecksum)
            lines = concat(lines, {"", "", warning, "           It should be 00.",
                                   "           Treat the BIOS expansion ROM with suspicion.", "", ""});
        lines = concat(lines, {
                                  "CRC32 of first 8 KB    = 36E44346",
                                  "CRC32 indicates        = Western Digital",
                                  kIndent + "\"62-000043-010\" on ROM sticker.",
                                  kIndent + "ROM was seen on a WD1002A-WX1",
                                  kIndent + "Also seen on a WD1002S-WX2",
                                  "",
                              });
        EXPECT_EQ(s.report, concat(sectionHeader(), lines));
        if (!zeroChecksum) expectColour(s, warning, 7);
        // The checksum affects the report text alone: the abort flag, size byte, CRC text and
        // class must come out the same in both runs.
        EXPECT_EQ(s.aborted, 0);
        EXPECT_EQ(romSizeByte, 0x10);
        EXPECT_TRUE(crcText == "36E44346");
        EXPECT_EQ(controllerRom.found, 1);
        EXPECT_TRUE(Text(controllerRom.classText) == "MFM");
        // Each measurement shows its progress text, which its result replaces.
        EXPECT_NE(s.output.find("Checksum of that size  = Calculating ... \r\x1b[KChecksum of that size  = "),
                  std::string::npos);
        EXPECT_NE(s.output.find("CRC32 of first 8 KB    = Calculating ... \r\x1b[KCRC32 of first 8 KB    = 36E44346\n"),
                  std::string::npos);
    }
}

// One key is queued and exactly one must be taken. That the prompt is gone afterwards, and never
// reached the file, is checked inside runSection, which compares the screen with the report and
// searches the file for "Press a key".
TEST(ExpansionRom, PauseWaitsForAKeyOnTheScreenOnly) {
    SectionResult s = runSection(standIn(0x10, 0x36E44346), true, "k");
    EXPECT_EQ(s.keysTaken, 1);
    EXPECT_NE(s.output.find("Press a key to continue "), std::string::npos);
    EXPECT_EQ(s.report.back(), "");
}

TEST(ExpansionRom, MissingRomAbortsBeforeReadingTheSizeByte) {
    // Written out in full because sectionHeader() already contains the "Yes" line, which must not
    // appear here.
    const std::vector<std::string> expected = {
        "+--------------------------------------------------+",
        "| Part 3 of 5 - ID the BIOS expansion ROM at C8000 |",
        "+--------------------------------------------------+",
        "Present ?              = No",
        "",
        "",
        " PROBLEM - No BIOS expansion ROM at C8000",
        "           (First two bytes at C8000 are not 55 and AA)",
        "",
        "           Aborting ...",
        "",
    };
    // Both signature bytes are there but in the wrong order, so a test that ignored the order
    // would accept this ROM. Its third byte is still 10h, which makes a romSizeByte of 0 below
    // proof that the section stopped before it.
    std::vector<uint8_t> reversed = standIn(0x10, 0x36E44346);
    reversed[0] = 0xAA;
    reversed[1] = 0x55;
    for (const auto& image : {std::vector<uint8_t>{}, reversed}) {
        SectionResult s = runSection(image);
        EXPECT_EQ(s.report, expected);
        EXPECT_EQ(s.aborted, 1);
        EXPECT_EQ(romSizeByte, 0) << "the size byte is not read";
        // One read for each signature byte and no more, for the absent ROM as well as for the
        // reversed one.
        EXPECT_EQ(s.memoryReads, 2u);
        expectColour(s, " PROBLEM - No BIOS expansion ROM at C8000", 12);
        expectColour(s, "Present ?              = No", 7);
    }
}

// The size byte counts units of 512 bytes, so 05h is 2.5 KB, 42h is 66 halves or 33 KB, and 44h is
// 34 KB. The cases also fix the order of the checks: 33 KB is above the limit too, yet it must be
// refused as not being a multiple of 2 KB. 44h is the first value that passes the earlier checks
// and fails on size alone; 40h, exactly 32 KB, is accepted in a later test.
TEST(ExpansionRom, ImplausibleSizeBytesAbortWithoutMeasuring) {
    struct Case {
        uint8_t sizeByte;
        std::vector<std::string> lines;  // after the declared size
    };
    // clang-format off
    const Case cases[] = {
        {0x00,
         {declaredLine("0 KB", "00"), "", "",
          " PROBLEM - The size byte (third byte) of the BIOS expansion ROM is 00h",
          "           A size of 0 KB is illegal for a ROM at C8000.", "           The BIOS expansion ROM is corrupt."}},
        // Odd is judged before the lower and the upper limit.
        {0x05,
         {declaredLine("2.5 KB", "05"), "", "",
          " PROBLEM - The size byte (third byte) is 05 which equates to 2.5 KB.",
          "           2.5 KB is not a whole number (1,2,3,...)",
          "           I have never encountered that in a BIOS expansion ROM.",
          "           I highly suspect that the BIOS expansion ROM is corrupt."}},
        {0x41,
         {declaredLine("32.5 KB", "41"), "", "",
          " PROBLEM - The size byte (third byte) is 41 which equates to 32.5 KB.",
          "           32.5 KB is not a whole number (1,2,3,...)",
          "           I have never encountered that in a BIOS expansion ROM.",
          "           I highly suspect that the BIOS expansion ROM is corrupt."}},
        {0x42,
         {declaredLine("33 KB", "42"), "", "", " PROBLEM - The size byte (third byte) is 42 which equates to 33 KB.",
          "           33 KB is not a multiple of 2 KB.",
          "           All BIOS expansion ROM's that I have encountered, have a size",
          "           byte that equates to a multiple of 2 KB.",
          "           That is because of the way that the IBM PC's POST is coded",
          "           (searches for expansion ROM's in 2 KB increments).",
          "           I highly suspect that the BIOS expansion ROM is corrupt."}},
        {0x44,
         {declaredLine("34 KB", "44"), "", "", " PROBLEM - The size byte (third byte) is 44 which equates to 34 KB.",
          "           34 KB is too large for an XT-class HDD controller.",
          "           I suspect that the BIOS expansion ROM is corrupt."}},
    };
    // clang-format on
    for (const Case& c : cases) {
        sim::OptionRomStandIn params;
        params.sizeByte = c.sizeByte;
        SectionResult s = runSection(standIn(params));
        // The cast makes the failure message show a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(s.report, concat(concat(sectionHeader(), c.lines), kAborting)) << int(c.sizeByte);
        EXPECT_EQ(s.aborted, 1);
        // The smallest size above zero here, 05h, would need 2560 reads to sum, so a limit of 16
        // leaves room for the header bytes only.
        EXPECT_LT(s.memoryReads, 16u) << "nothing is summed";
        // The whole block is light red, the two-part first line too.
        for (size_t i = sectionHeader().size() + 3; i < s.report.size(); ++i) {
            // The loop starts at index 7, past four header lines, the declared size and two blank
            // lines. Empty lines are skipped because they have no written cells and would give an
            // empty set instead of light red.
            if (!s.report[i].empty()) {
                EXPECT_EQ(coloursOf(s.cells[i]), std::set<int>{12}) << s.report[i];
            }
        }
        // The declared size line, index 4, is printed before the size is judged and stays in the
        // normal colour.
        EXPECT_EQ(coloursOf(s.cells[sectionHeader().size()]), std::set<int>{7});
    }
}

// A size below 4 KB is doubtful but not fatal: the red block is printed where other cases abort,
// and the checksum and CRC follow. Both cover only the 2048 bytes declared, and the label changes
// to "first 2 KB" to match.
TEST(ExpansionRom, TwoKilobyteRomIsFlaggedInRedButMeasuredAndIdentified) {
    auto image = standIn(0x04, 0x5F2207B9);
    SectionResult s = runSection(image);
    const std::string problem = " PROBLEM - The size byte (third byte) is 04 which equates to 2 KB.";
    EXPECT_EQ(s.report, concat(sectionHeader(), {
                                                    declaredLine("2 KB", "04"),
                                                    "",
                                                    "",
                                                    problem,
                                                    "           All XT-class HDD controllers that I have encountered have,",
                                                    "           a size byte that equates to a figure of 4 KB or greater.",
                                                    "           The BIOS expansion ROM may be corrupt.",
                                                    "           Treat the BIOS expansion ROM with suspicion.",
                                                    "",
                                                    "",
                                                    checksumLine(image, 2048),
                                                    "CRC32 of first 2 KB    = 5F2207B9",
                                                    "CRC32 indicates        = CXD04A ROM for DTC cards",
                                                    "",
                                                }));
    EXPECT_EQ(s.aborted, 0);
    // The CRC covers the declared size when that is below 8 KB: 4 units of 512 bytes are 2048.
    // Larger ROMs are held at 16 units, as the next test checks.
    EXPECT_EQ(crcSizeByte, 0x04);
    expectColour(s, problem, 12);
    expectColour(s, "           Treat the BIOS expansion ROM with suspicion.", 12);
    expectColour(s, "CRC32 of first 2 KB    = 5F2207B9", 7);
}

// Above 8 KB both sums are shown, the 8-bit checksum is that of the whole
// declared size, and the CRC-32 covers the first 8 KB only.
TEST(ExpansionRom, LargeRomsAreIdentifiedByTheirFirst8K) {
    struct Case {
        uint8_t sizeByte;
        const char* hex;
        const char* size;
        bool zeroChecksum;
    };
    // 14h is 20 units of 512 bytes, or 10240 bytes, and 40h is 32768 bytes, the largest size that
    // is accepted. The first has a good checksum and the second does not, so the notice about size
    // is seen with and without the warning before it.
    for (const Case& c : {Case{0x14, "14", "10 KB", true}, Case{0x40, "40", "32 KB", false}}) {
        auto image = standIn(c.sizeByte, 0xFBCB5F91, c.zeroChecksum);
        size_t declared = c.sizeByte * 512u;
        ASSERT_EQ(image.size(), declared);
        std::string sum = byteSumHex(image, declared);
        // Makes the two ranges tell apart. If the section judged the first 8 KB instead of the
        // whole size, the 10 KB ROM would get a warning that the expected lines do not contain.
        ASSERT_NE(byteSumHex(image, 8192).substr(6), "00") << "the first 8 KB alone do not sum to 00";
        ASSERT_EQ(sum.substr(6) == "00", c.zeroChecksum);
        std::vector<std::string> lines = {declaredLine(c.size, c.hex), checksumLine(image, declared),
                                          checksumLine(image, 8192, true)};
        if (!c.zeroChecksum)
            lines = concat(lines, {"", "", " WARNING - The 8-bit checksum of the declared size is " + sum.substr(6) + ".",
                                   "           It should be 00.", "           Treat the BIOS expansion ROM with suspicion.",
                                   "", ""});
        lines = concat(lines, {
                                  "",
                                  "",
                                  "INFO - There is a BIOS expansion ROM at C8000, and its size byte (third byte)",
                                  std::string("       is ") + c.hex + "h. That equates to a size of " + c.size
                                      + ", a size that is unusally large",
                                  "       for an XT-class HDD controller. Normally seen is 8 KB or less.",
                                  "       Some XT-class HDD controllers have an 8 KB ROM, but the size byte",
                                  "       erroneously indicates more than 8 KB. Because of that possibility,",
                                  "       I will now restrict CRC32 operations to the first 8 KB.",
                                  "",
                                  "",
                                  "CRC32 of first 8 KB    = FBCB5F91",
                                  "CRC32 indicates        = Western Digital",
                              });
        SectionResult s = runSection(image);
        // Guards the iterators below, which would run past the end of a shorter report.
        ASSERT_GE(s.report.size(), lines.size() + sectionHeader().size()) << c.hex;
        // Only the beginning of the report is compared, up to the maker's name. The detail lines
        // that follow for this CRC are not fixed by this test.
        std::vector<std::string> head(s.report.begin(), s.report.begin() + sectionHeader().size() + lines.size());
        EXPECT_EQ(head, concat(sectionHeader(), lines)) << c.hex;
        EXPECT_EQ(s.aborted, 0);
        // 16 units of 512 bytes are 8192, the same for both sizes although the declared bytes are
        // 14h and 40h.
        EXPECT_EQ(crcSizeByte, 16);
        EXPECT_TRUE(checksumText == sum.c_str());
        EXPECT_EQ(sim::crc32Of(image.data(), 8192), 0xFBCB5F91u);
    }
}

// Builds an 8 KB ROM with the title at the given offset. The title has 25 characters and four FFh
// bytes follow, so the version starts 29 bytes after the title: at 37 for an offset of 8. Without
// a CRC argument the image has no chosen CRC, and the tests work it out from the finished bytes.
std::vector<uint8_t> xtideImage(uint32_t titleOffset, const std::string& version, std::optional<uint32_t> crc = {}) {
    sim::OptionRomStandIn params;
    params.sizeByte = 0x10;
    params.text = std::string("XTIDE Universal BIOS (XT)") + std::string(4, '\xFF') + version;
    params.textOffset = titleOffset;
    params.crc = crc;
    return standIn(params);
}

TEST(ExpansionRom, XtideUniversalBiosIsNamedFromItsTitleAndRefused) {
    struct Case {
        std::string versionBytes;
        std::string shown;
    };
    // The length is given because construction from the literal alone would stop at the zero byte
    // inside it.
    const std::string withZero("v2.0.0\0b3 2021-01-01 xyz", 24);
    const Case cases[] = {
        {"v2.0.0b3 (2021-01-01) and more", "v2.0.0b3 (2021-01-01) "},
        {"v1.1.5 (2011-06-14) and more", "v1.1.5 (2011-06-1"},
        {"v2-0.0b3", "???"},
        {withZero, withZero.substr(0, 22)},
    };
    for (const Case& c : cases) {
        auto image = xtideImage(8, c.versionBytes);
        std::string crc = hex8(sim::crc32Of(image.data(), 8192));
        SectionResult s = runSection(image);
        EXPECT_EQ(s.report, concat(sectionHeader(),
                                   {
                                       declaredLine("8 KB", "10"),
                                       checksumLine(image, 8192),
                                       "CRC32 of first 8 KB    = " + crc,
                                       "CRC32 indicates        = [CRC NOT IN MY DATABASE]",
                                       "BIOS ID via other      = XTIDE Universal BIOS (XT)",
                                       kIndent + c.shown,
                                       "",
                                       "",
                                       " PROBLEM - The XTIDE Universal BIOS (XUB) is not supported.",
                                       "           XUB is for IDE, not MFM/RLL.",
                                       "           Aborting ...",
                                       "",
                                   }))
            << c.shown;
        EXPECT_EQ(s.aborted, 1);
        // The ROM counts as found although the run is aborted: it was recognised and then refused.
        // An unidentified ROM aborts with found at 0.
        EXPECT_EQ(controllerRom.found, 1);
        EXPECT_TRUE(Text(controllerRom.classText) == "IDE");
        // Built from pointer and length, so that the case with a zero byte is compared over all 22
        // characters.
        EXPECT_EQ(std::string(controllerRom.line2.chars, controllerRom.line2.length), c.shown);
        EXPECT_EQ(controllerRom.line3.length + controllerRom.line4.length, 0);
        expectColour(s, "           XUB is for IDE, not MFM/RLL.", 12);
    }
}

// The same title and version that are recognised at offset 8 are placed at 33, and no "BIOS ID via
// other" line may appear. The test shows only that 33 is too far, not where the range ends.
TEST(ExpansionRom, TitleOutsideItsRangeLeavesTheRomUnidentified) {
    auto image = xtideImage(33, "v2.0.0b3 (2021-01-01) and more");
    SectionResult s = runSection(image);
    EXPECT_EQ(s.report, concat(sectionHeader(), {
                                                    declaredLine("8 KB", "10"),
                                                    checksumLine(image, 8192),
                                                    "CRC32 of first 8 KB    = " + hex8(sim::crc32Of(image.data(), 8192)),
                                                    "CRC32 indicates        = [CRC NOT IN MY DATABASE]",
                                                    "",
                                                    "",
                                                    " PROBLEM - I cannot identify the BIOS expansion ROM at C8000.",
                                                    "           Aborting ...",
                                                    "",
                                                }));
    EXPECT_EQ(s.aborted, 1);
    EXPECT_EQ(controllerRom.found, 0);
}

// The image satisfies both ways of identification. The CRC is looked up first, so the title is
// never reported and the class is MFM, with no abort. The same CRC value belongs to a 2 KB ROM in
// an earlier test, so the catalogue match does not depend on the size.
TEST(ExpansionRom, CatalogueWinsOverTheXtideTitle) {
    auto image = xtideImage(8, "v2.0.0b3 (2021-01-01) and more", 0x5F2207B9);
    SectionResult s = runSection(image);
    // Index 7 follows four header lines, the declared size, the checksum and the CRC. With nine
    // lines in all, just the closing blank line is left, and so no room for a title line.
    EXPECT_EQ(findLine(s.report, "CRC32 indicates        = CXD04A ROM for DTC cards"), 7);
    EXPECT_EQ(s.report.size(), 9u);
    EXPECT_EQ(s.report.back(), "");
    EXPECT_EQ(s.aborted, 0);
    EXPECT_TRUE(Text(controllerRom.classText) == "MFM");
}

TEST(ExpansionRom, RunsInTheDriverSequence) {
    testing_support::ProbeRun r;
    r.run({"/NOPAUSE", "/FILE"});
    auto file = testing_support::crlfLines(r.reportFile());
    int at = findLine(file, "| Part 3 of 5 - ID the BIOS expansion ROM at C8000 |");
    // The heading's top border is the line before it, so an index of 0 would make the slice below
    // start outside the file.
    ASSERT_GE(at, 1);
    // Up to the next section's heading.
    int next = findLine(file, "+--------------------------------------------------+", at + 2);
    ASSERT_GT(next, at);
    // The search started two lines below the heading, past the bottom border of its own box, so
    // next is the top border of the following section and is left out. The 12 lines are four of
    // header, declared size, checksum, CRC, maker, three details and a blank.
    std::vector<std::string> section(file.begin() + at - 1, file.begin() + next);
    ASSERT_EQ(section.size(), 12u);
    EXPECT_EQ(section[7], "CRC32 indicates        = Western Digital");
    EXPECT_EQ(section[11], "");
    EXPECT_EQ(abortRequested, 0);
}

// Runs the built program instead of calling the section. The lines are searched for as one string,
// so their order and that nothing comes between them are checked too. Standard output ends lines
// with a bare line feed, unlike the report file.
TEST(ExpansionRom, ProgramShowsTheDefaultControllerEndToEnd) {
    auto result = testing_support::runProgram({"--fast", "/NOPAUSE"});
    EXPECT_EQ(result.status, 0);
    const std::string expected =
        "CRC32 of first 8 KB    = 36E44346\n"
        "CRC32 indicates        = Western Digital\n"
        + kIndent + "\"62-000043-010\" on ROM sticker.\n" + kIndent + "ROM was seen on a WD1002A-WX1\n" + kIndent
        + "Also seen on a WD1002S-WX2\n\n";
    EXPECT_NE(result.out.find("Declared size          = 8 KB      (third byte is 10)\n"), std::string::npos);
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
}

}  // namespace
