// The controller ROM catalogue: every row of its data file found through a
// stand-in ROM carrying its CRC-32, the file's rules, a few rows word for
// word, and the exactness of the lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "controller/controllerCatalogue.h"
#include "controller/expansionRom.h"
#include "tests/catalogue_rows.h"
#include "tests/expansion_rom_run.h"

using namespace expansion_rom_test;

namespace {

using catalogue_rows::expectKeyAndLines;
using catalogue_rows::linesOf;
using catalogue_rows::Row;

// The flag controller/controllerCatalogue.inc names; its columns are
// catalogue_rows::Row's, where a column added there is a member added.
enum { polls = 1 };

const Row kRows[] = {
#include "controller/controllerCatalogue.inc"
};

// A few rows as they must read, their quirks kept: a careless edit of the
// catalogue shows here.
// clang-format off
const struct {
    const char* key;
    const char* classText;
    std::vector<std::string> lines;
} kExamples[] = {
    {"36E44346", "MFM", {"Western Digital", "\"62-000043-010\" on ROM sticker.", "ROM was seen on a WD1002A-WX1", "Also seen on a WD1002S-WX2"}},
    {"25920437", "MFM", {"IBM BIOS ROM p/n 62X0822", "Used on 3rd variation of 'IBM Fixed Disk Adapter' ", "", ""}},
    {"3BE8ECD0", "MFM", {"SUNTEK hard disk BIOS, version  1.22", "MFM hard disk controller ROM", "", ""}},
    {"4A9E3B3A", "RLL", {"CRD18A ROM for DTC cards", "", "", ""}},
    // Its one empty line between two filled ones is the source's.
    {"CD701021", "SCSI", {"Rancho, version 8.10R", "Seen on Rancho RT1000B", "", "(SCSI)"}},
};
// clang-format on

std::string str(const BoundedText<80>& t) { return std::string(t.chars, t.length); }

// Keeps the empty lines in their places, so that a comparison also notices a text that has moved
// to another line.
std::vector<std::string> linesOf(const RomIdentity& id) {
    return {str(id.line1), str(id.line2), str(id.line3), str(id.line4)};
}

TEST(ControllerCatalogue, EveryRowIsFoundThroughItsRomAndReportedBySection3) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.key);
        auto image = standIn(0x10, static_cast<uint32_t>(std::strtoul(row.key, nullptr, 16)));
        SectionResult s = runSection(image);

        EXPECT_EQ(controllerRom.found, 1);
        EXPECT_EQ(str(controllerRom.classText), row.classText);
        // Only the one ROM seen to poll its controller says so.
        EXPECT_EQ(controllerRom.biosPolls, std::string(row.key) == "E9A9E92D" ? 1 : 0);
        const std::vector<std::string> lines = linesOf(row);
        EXPECT_EQ(linesOf(controllerRom), lines);

        std::vector<std::string> expected = {"CRC32 of first 8 KB    = " + std::string(row.key),
                                             "CRC32 indicates        = " + lines[0]};
        for (int i = 1; i < 4; ++i)
            if (!lines[i].empty()) expected.push_back(kIndent + lines[i]);
        if (std::string(row.classText) == "SCSI") {
            expected = concat(expected, {"", "", " PROBLEM - The BIOS expansion ROM is for a SCSI card.",
                                         "           Aborting ...", ""});
            EXPECT_EQ(s.aborted, 1);
        } else {
            expected.push_back("");
            EXPECT_EQ(s.aborted, 0);
        }
        ASSERT_GE(s.report.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(s.report.begin() + 6, s.report.end()), expected);
    }
}

TEST(ControllerCatalogue, RowsKeepTheCataloguesRules) {
    ASSERT_GT(sizeof kRows / sizeof kRows[0], 50u);
    std::string previous;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.key);
        const std::string key = row.key;
        EXPECT_LT(previous, key) << "keys ascend, each once";
        previous = key;
        EXPECT_TRUE(std::set<std::string>({"MFM", "RLL", "SCSI"}).count(row.classText)) << row.classText;

        // Lines beside the report's 25 columns of label, within 80; a gap
        // between them is its source's, in a hand-picked row.
        const bool picked = std::any_of(std::begin(kExamples), std::end(kExamples),
                                        [&](const auto& e) { return key == e.key; });
        expectKeyAndLines(row, 55u, picked);
    }
}

TEST(ControllerCatalogue, HandPickedRowsReadAsTheyMust) {
    for (const auto& e : kExamples) {
        RomIdentity id;
        lookupControllerRom(id, e.key);
        ASSERT_EQ(id.found, 1) << e.key;
        EXPECT_EQ(str(id.classText), e.classText) << e.key;
        EXPECT_EQ(linesOf(id), e.lines) << e.key;
    }
}

TEST(ControllerCatalogue, OnlyTheWholeKeyInUpperCaseMatches) {
    RomIdentity id;
    lookupControllerRom(id, "36E44346");
    ASSERT_EQ(id.found, 1);
    // A second lookup keeps nothing of the first.
    lookupControllerRom(id, "CD701021");
    EXPECT_EQ(linesOf(id), (std::vector<std::string>{"Rancho, version 8.10R", "Seen on Rancho RT1000B", "", "(SCSI)"}));
    for (const char* key : {"36e44346", "6E44346", "36E443460", "36E4434", "00000000", "", "e9a9e92d"}) {
        lookupControllerRom(id, "36E44346");
        lookupControllerRom(id, "E9A9E92D");
        lookupControllerRom(id, key);
        EXPECT_EQ(id.found, 0) << key;
        EXPECT_EQ(id.biosPolls, 0) << key;
        EXPECT_EQ(id.supportsExpansionRoms, 1) << key;
        EXPECT_EQ(id.classText.length, 0) << key;
        EXPECT_EQ(linesOf(id), (std::vector<std::string>{"", "", "", ""})) << key;
    }
}

}  // namespace
