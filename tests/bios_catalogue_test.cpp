// The motherboard BIOS catalogue: every row of its data file found through
// a stand-in BIOS carrying its key, as section 2 shows it; the file's
// rules, a few rows word for word, and the exactness of the lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

#include "measure/crc32.h"
#include "motherboard/biosCatalogue.h"
#include "motherboard/biosCheck.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "sim/standin.h"
#include "tests/catalogue_rows.h"
#include "tests/support.h"

using testing_support::defaultMachine;
using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

using catalogue_rows::expectKeyAndLines;
using catalogue_rows::linesOf;
using catalogue_rows::Row;

// The flags motherboard/biosCatalogue.inc names; its columns are
// catalogue_rows::Row's.
enum { noRomScan = 1, ibm5150 = 2, ibm5160 = 4, ibm5162 = 8, ibm5170 = 16 };

const Row kRows[] = {
#include "motherboard/biosCatalogue.inc"
};

// A few rows as they must read, their quirks kept: a careless edit of the
// catalogue shows here.
// clang-format off
const struct {
    const char* key;
    const char* classText;
    int flags;
    std::vector<std::string> lines;
} kExamples[] = {
    {"12D33FB8", "PC", noRomScan | ibm5150, {"IBM revision 04/24/81", "First revision BIOS for IBM PC (IBM 5150)", "ROM has '5700051' printed on it", ""}},
    {"19F624A8", "XT", ibm5160, {"IBM revision 11/08/82", "For IBM Portable PC (IBM 5155)", "   and early IBM XT (IBM 5160)", "Contains \"1501512 COPR. IBM 1981\""}},
    {"DA4618DE", "AT", ibm5162, {"IBM revision 04/21/86", "For IBM XT Model 286 (IBM 5162)", "Contains \"78X7462 COPR. IBM 1981, 1986\"", "Note: Computer is AT-class, not XT-class\""}},
    // Its one empty line between two filled ones is the source's.
    {"1FA122FB", "AT", 0, {"8088/86 Modular BIOS Version 3.0F", "", "HEADSTART PLUS ver. 2.0", "Seen used on Vendex Headstart Plus"}},
    {"0BCAFD1F", "XT", 0, {"\"8088-BIOS (C) 1985,1986, AMI\"", "", "", ""}},
    {"E9A055B2", "PC", noRomScan, {"Compaq BIOS", "Revision B", "Known to be used on Compaq Portable", ""}},
};
// clang-format on

template <int N>
std::string str(const BoundedText<N>& t) {
    // The stored length decides how much is copied, so the result does not depend on a terminating
    // zero in chars.
    return std::string(t.chars, t.length);
}

// Section 2 between its heading and the next section's (or the end of the
// run), without the empty lines at its end.
std::vector<std::string> sectionTwo(const std::vector<std::string>& lines) {
    return testing_support::sectionBody(lines, "| Part 2 of 5 - ID the motherboard's BIOS ROM      |");
}

// Adds up the last 8192 bytes independently of the program and formats the sum as section 2 prints
// it. The sum cannot overflow: 8192 bytes of FF give 001FE000. The image must hold at least 8192
// bytes, since with fewer the unsigned start index wraps round, the loop does not run and the
// result is 00000000.
std::string sumText(const std::vector<uint8_t>& image) {
    uint32_t sum = 0;
    for (size_t i = image.size() - 8192; i < image.size(); ++i) sum += image[i];
    // Eight digits and the terminating zero.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", sum);
    return buf;
}

TEST(MotherboardCatalogue, EveryRowThroughItsKeyOnAnXtClassMachine) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.key);
        sim::MachineConfig m = defaultMachine();
        sim::BiosStandIn bios;
        bios.crc = static_cast<uint32_t>(std::stoul(row.key, nullptr, 16));
        m.bios = sim::makeBiosStandIn(bios);
        ASSERT_FALSE(m.bios.empty());
        ProbeRun r(m);
        r.run({"/NOPAUSE"});

        // Its texts, each under the first; an empty one leaves no line.
        const std::vector<std::string> lines = linesOf(row);
        std::vector<std::string> expected = {
            "Model byte at FFFFE   = FF        (PC, or 08/16/82 BIOS of IBM XT)",
            "Date at FFFF5         = ........  (some clones have no date there)",
            "Checksum of last 8 KB = " + sumText(m.bios) + "  (simple byte addition)",
            std::string("CRC32 of last 8 KB    = ") + row.key,
            "CRC32 indicates       = " + lines[0],
        };
        for (int i = 1; i < 4; ++i)
            if (!lines[i].empty()) expected.push_back(std::string(24, ' ') + lines[i]);
        std::vector<std::string> block;
        if (row.flags & noRomScan) {
            block = {"",
                     " PROBLEM - That particular motherboard BIOS is known NOT to support",
                     "           BIOS expansion ROM's.",
                     "           Support is needed because XT-class hard disk",
                     "           controllers contain a BIOS expansion ROM.",
                     "",
                     "           Aborting ..."};
        } else if (std::string(row.classText) == "AT") {
            block = {"",
                     " PROBLEM - The CPU is an 8086/8088/80186/80188/V20/V30",
                     "           but the motherboard BIOS is an AT-class one.",
                     "           !!!!!!!!!!!!!!!!",
                     "",
                     "           Aborting ..."};
        }
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_EQ(sectionTwo(r.screenLines()), expected);

        EXPECT_EQ(motherboardRom.found, 1);
        EXPECT_EQ(str(motherboardRom.classText), row.classText);
        EXPECT_EQ(motherboardRom.supportsExpansionRoms, (row.flags & noRomScan) ? 0 : 1);
        EXPECT_EQ(motherboardRom.isIbm5150, (row.flags & ibm5150) ? 1 : 0);
        EXPECT_EQ(motherboardRom.isIbm5160, (row.flags & ibm5160) ? 1 : 0);
        EXPECT_EQ(motherboardRom.isIbm5162, (row.flags & ibm5162) ? 1 : 0);
        EXPECT_EQ(motherboardRom.isIbm5170, (row.flags & ibm5170) ? 1 : 0);
        EXPECT_EQ((std::vector<std::string>{str(motherboardRom.line1), str(motherboardRom.line2), str(motherboardRom.line3),
                                            str(motherboardRom.line4)}),
                  lines);
        const bool stops = (row.flags & noRomScan) || std::string(row.classText) == "AT";
        EXPECT_EQ(abortRequested, stops ? 1 : 0);
        EXPECT_EQ(classMismatch, std::string(row.classText) == "AT" && !(row.flags & noRomScan) ? 1 : 0);
    }
}

TEST(MotherboardCatalogue, RowsKeepTheCataloguesRules) {
    ASSERT_GT(sizeof kRows / sizeof kRows[0], 70u);
    std::set<std::string> keys;
    bool ibmRows = true;
    std::string previous;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.key);
        const std::string key = row.key;
        EXPECT_TRUE(keys.insert(key).second) << "a key twice";
        EXPECT_TRUE(std::set<std::string>({"PC", "XT", "AT"}).count(row.classText)) << row.classText;
        // IBM's rows first, grouped by machine; the others by ascending key.
        const bool ibm = (row.flags & (ibm5150 | ibm5160 | ibm5162 | ibm5170)) != 0;
        if (!ibm) {
            if (!ibmRows) {
                EXPECT_LT(previous, key) << "the other makers' keys ascend";
            }
            ibmRows = false;
            previous = key;
        } else {
            EXPECT_TRUE(ibmRows) << "an IBM row among the other makers'";
        }

        // Lines beside the report's 24 columns of label; a gap between
        // them is its source's, in a hand-picked row.
        const bool picked = std::any_of(std::begin(kExamples), std::end(kExamples),
                                        [&](const auto& e) { return key == e.key; });
        expectKeyAndLines(row, 49u, picked);
    }
}

TEST(MotherboardCatalogue, HandPickedRowsReadAsTheyMust) {
    for (const auto& e : kExamples) {
        SCOPED_TRACE(e.key);
        RomIdentity id;
        lookupMotherboardBios(id, e.key);
        ASSERT_EQ(id.found, 1);
        EXPECT_EQ(str(id.classText), e.classText);
        EXPECT_EQ(id.supportsExpansionRoms, (e.flags & noRomScan) ? 0 : 1);
        EXPECT_EQ(id.isIbm5150 + 2 * id.isIbm5160 + 4 * id.isIbm5162 + 8 * id.isIbm5170, (e.flags >> 1) & 15);
        EXPECT_EQ((std::vector<std::string>{str(id.line1), str(id.line2), str(id.line3), str(id.line4)}), e.lines);
    }
}

// Calls the lookup directly, without a machine. The misses include a known key in lower case, one
// cut to seven characters and one with a blank added, so neither folding case nor comparing a
// prefix would pass.
TEST(MotherboardCatalogue, KeysAreWholeUpperCaseTexts) {
    RomIdentity id;
    lookupMotherboardBios(id, "19F624A8");
    ASSERT_EQ(id.found, 1);
    // Each miss starts from the reset state, whatever the last lookup left.
    for (const char* miss : {"19f624a8", "19F624A", "19F624A8 ", "00000000", ""}) {
        // This entry is chosen because it sets supportsExpansionRoms to 0, the opposite of the
        // reset state. It also fills an IBM flag, the class and three lines, so anything the next
        // lookup failed to clear would show.
        lookupMotherboardBios(id, "12D33FB8");
        ASSERT_EQ(id.supportsExpansionRoms, 0);
        lookupMotherboardBios(id, miss);
        EXPECT_EQ(id.found, 0) << miss;
        // An unknown BIOS counts as supporting expansion ROMs, so a miss in the catalogue does not
        // stop the program.
        EXPECT_EQ(id.supportsExpansionRoms, 1) << miss;
        // The flags are 0 or 1, so the sum is 0 just when none of them is set.
        EXPECT_EQ(id.isIbm5150 + id.isIbm5160 + id.isIbm5162 + id.isIbm5170, 0) << miss;
        // The five texts joined together are empty only if each one is.
        EXPECT_EQ(str(id.classText) + str(id.line1) + str(id.line2) + str(id.line3) + str(id.line4), "") << miss;
    }
}

}  // namespace
