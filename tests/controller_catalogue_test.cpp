// The controller ROM catalogue: every entry found through a stand-in ROM
// carrying its CRC-32, and the exactness of the lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "controller/controllerCatalogue.h"
#include "controller/expansionRom.h"
#include "tests/expansion_rom_run.h"

using namespace expansion_rom_test;

namespace {

// What one controller ROM must yield. known holds either one text or all four lines, and its size
// selects the comparison. In the full form empty strings keep their places, so a gap is part of
// the entry: CD701021 has its third line empty and its fourth in use.
struct Entry {
    const char* key;
    const char* classText;
    // Lines in use. The test reads it for entries with one known text; a full entry is compared
    // line by line instead.
    int lines;
    // line1, or all four lines where the entry is known in full.
    std::vector<std::string> known;
};

// clang-format off
const Entry kEntries[] = {
    {"0025B287", "RLL", 2, {"Western Digital", "ROM was seen on a WD1004A-27X", "", ""}},
    {"03E0EE9A", "MFM", 2, {"IBM BIOS ROM p/n 5000059 or p/n 6359121", "Used on 1st/2nd variation of 'IBM Fixed Disk Adapter", "", ""}},
    {"05EDEF12", "SCSI", 2, {"Future Domain", "Contains \"SCSI ROM BIOS for 18C30/18C50/1800 v3.5\"", "", ""}},
    {"0B412C56", "MFM", 3, {"Western Digital", "\"62-000128-000\" on ROM sticker", "ROM was seen on a WDXT-GEN", ""}},
    {"17FDBDA0", "MFM", 2, {"Konan ROM PHX150G"}},
    {"1BC12CCA", "MFM", 2, {"Transteque ROM, version 2,03"}},
    {"25920437", "MFM", 2, {"IBM BIOS ROM p/n 62X0822", "Used on 3rd variation of 'IBM Fixed Disk Adapter' ", "", ""}},
    {"2C9D0E8B", "SCSI", 2, {"Future Domain"}},
    {"2EC6F0B1", "MFM", 2, {"Seagate ROM, version 2.4"}},
    {"36E44346", "MFM", 4, {"Western Digital", "\"62-000043-010\" on ROM sticker.", "ROM was seen on a WD1002A-WX1", "Also seen on a WD1002S-WX2"}},
    {"3B3E5746", "MFM", 3, {"Longshine ROM"}},
    {"3BE8ECD0", "MFM", 2, {"SUNTEK hard disk BIOS, version  1.22"}},
    {"456E2252", "MFM", 2, {"Longshine ROM"}},
    {"4A9E3B3A", "RLL", 1, {"CRD18A ROM for DTC cards", "", "", ""}},
    {"4B2DE1DB", "RLL", 3, {"Western Digital"}},
    {"4D25F356", "MFM", 3, {"Everex ROM v3.92A"}},
    {"53C54E62", "SCSI", 2, {"LCS-6821N SCSI Adapter ROM BIOS version 1.04"}},
    {"5CA303CF", "RLL", 2, {"ROM known to be used on", "an Adaptec ACB-2072 RLL controller, BIOS revision A", "", ""}},
    {"5F2207B9", "MFM", 1, {"CXD04A ROM for DTC cards"}},
    {"603862A0", "SCSI", 2, {"Future Domain"}},
    {"6B237A07", "RLL", 1, {"Seagate ST11 BIOS V1.5"}},
    {"6F372BAD", "RLL", 3, {"Western Digital"}},
    {"7405EAEB", "SCSI", 2, {"Future Domain"}},
    {"76FE6FBE", "MFM", 3, {"PLUS Development Corp."}},
    {"7B1281B5", "MFM", 2, {"Transteque ROM, version A"}},
    {"7E652ADE", "SCSI", 2, {"Future Domain"}},
    {"84346156", "MFM", 4, {"Western Digital"}},
    {"8657D1BF", "SCSI", 3, {"ROM known to be used on", "an ASC model ASC-88", "(SCSI)", ""}},
    {"8DD54013", "MFM", 1, {"ROM was seen on an OMTI 5520A"}},
    {"919F39F0", "MFM", 1, {"ROM was seen on an NCL model NDC5127"}},
    {"9C285AAC", "SCSI", 2, {"Future Domain"}},
    {"A81EFE5D", "MFM", 1, {"CXD03A ROM for DTC cards"}},
    {"A96317DA", "MFM", 4, {"Longshine ROM", "Contains \"LCS6210D ASIC I2.1 09/01/1988\"", "* Seen on Longshine LCS-6210D REV:A1", "* Seen on SMC model SMC4003-PC"}},
    {"AE92D51C", "SCSI", 2, {"Seagate ST01/02 BIOS V3.2"}},
    {"B5ABDBF7", "MFM", 4, {"Western Digital"}},
    {"BBF8EFAB", "MFM", 4, {"Western Digital", "\"100692-006\" on ROM sticker", "Has been seen on a WD1002-WX2", "fitted in a Compaq Portable"}},
    {"BD4A151D", "SCSI", 2, {"Future Domain"}},
    {"C0D55AA8", "MFM", 1, {"CXD23A ROM for DTC cards"}},
    {"CD1C25CB", "SCSI", 2, {"Future Domain"}},
    {"CD701021", "SCSI", 3, {"Rancho, version 8.10R", "Seen on Rancho RT1000B", "", "(SCSI)"}},
    {"D158A1C7", "MFM", 3, {"PLUS Development Corp."}},
    {"D659C9A6", "MFM", 1, {"Seen on NCL model NDC-5027"}},
    {"DCA9DF16", "MFM", 2, {"Longshine ROM"}},
    {"DF1BF3B2", "MFM", 3, {"Everex ROM v3.92"}},
    {"E37F8E70", "SCSI", 2, {"Future Domain"}},
    {"E96B65FD", "SCSI", 2, {"Trantor SCSI BIOS, version 1.12"}},
    {"E9A9E92D", "RLL", 1, {"Seagate ST11M/11R BIOS 005 V1.7"}},
    {"EAAAD5F9", "SCSI", 3, {"Rancho, version 8.20R"}},
    {"EE384B5A", "RLL", 2, {"ROM known to be used on"}},
    {"F0E90B81", "MFM", 3, {"PLUS Development Corp."}},
    {"F64B78EF", "SCSI", 2, {"Trantor SCSI BIOS"}},
    {"F8416B00", "MFM", 1, {"CXD21A ROM for DTC cards"}},
    {"FB1601B9", "MFM", 1, {"BXD07 ROM for DTC cards"}},
    {"FBCB5F91", "MFM", 3, {"Western Digital", "ROM part number 62-000100-003", "ROM was seen on a WDXT-GEN (Amstrad PC1512/1640)", ""}},
    {"FCECEC5B", "MFM", 1, {"BXD06 ROM for DTC cards"}},
};
// clang-format on

std::string str(const BoundedText<80>& t) { return std::string(t.chars, t.length); }

// Keeps the empty lines in their places, so that a comparison also notices a text that has moved
// to another line.
std::vector<std::string> linesOf(const RomIdentity& id) {
    return {str(id.line1), str(id.line2), str(id.line3), str(id.line4)};
}

// Runs section 3 on a ROM with the entry's CRC and checks the result twice: first the identity
// left in controllerRom, then the report made from it.
TEST(ControllerCatalogue, EveryEntryIsFoundThroughItsRomAndReportedBySection3) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.key);
        auto image = standIn(0x10, static_cast<uint32_t>(std::strtoul(e.key, nullptr, 16)));
        // Fills the global controllerRom as well as returning the report, so the checks below
        // belong to this entry until the next round.
        SectionResult s = runSection(image);

        EXPECT_EQ(controllerRom.found, 1);
        EXPECT_EQ(std::string(controllerRom.classText.chars, controllerRom.classText.length), e.classText);
        std::vector<std::string> lines = linesOf(controllerRom);
        EXPECT_EQ(lines[0], e.known[0]);
        if (e.known.size() == 4) {
            // An exact match, including a trailing blank such as the one in entry 25920437.
            EXPECT_EQ(lines, e.known);
        } else {
            // Lines of our own wording: as many as the entry has, without a
            // gap, none saying what another says.
            std::set<std::string> distinct;
            for (int i = 0; i < 4; ++i) {
                // The lines must be filled from the top: with 3 lines, indexes 0 to 2 hold text
                // and index 3 is empty.
                EXPECT_EQ(lines[i].empty(), i >= e.lines) << "line " << i + 1;
                // Empty lines stay out of the set, because an entry with one line has three of
                // them and the second would count as a repeat.
                if (!lines[i].empty()) {
                    EXPECT_TRUE(distinct.insert(lines[i]).second) << lines[i];
                }
            }
        }

        // Built from the lines just read, not from the table, so entries with one known text have
        // their whole report checked too.
        std::vector<std::string> expected = {"CRC32 of first 8 KB    = " + std::string(e.key),
                                             "CRC32 indicates        = " + lines[0]};
        // An empty line is skipped in the report: for CD701021, "(SCSI)" comes straight after
        // "Seen on Rancho RT1000B".
        for (int i = 1; i < 4; ++i)
            if (!lines[i].empty()) expected.push_back(kIndent + lines[i]);
        // The class decides whether the program stops, not the wording. AE92D51C does not mention
        // SCSI in its first line but is of that class and must abort, while MFM and RLL entries go
        // on with one blank line.
        if (std::string(e.classText) == "SCSI") {
            expected = concat(expected, {"", "", " PROBLEM - The BIOS expansion ROM is for a SCSI card.",
                                         "           Aborting ...", ""});
            EXPECT_EQ(s.aborted, 1);
        } else {
            expected.push_back("");
            EXPECT_EQ(s.aborted, 0);
        }
        // Six lines come before the CRC line. Without them the iterator below would point past the
        // end of the report.
        ASSERT_GE(s.report.size(), 6u);
        // Compared to the very end, so extra output after the texts fails as well.
        EXPECT_EQ(std::vector<std::string>(s.report.begin() + 6, s.report.end()), expected);
    }
}

// Calls the lookup directly with one identity object used again and again, so that both the exact
// match and the clearing of old results are tested.
TEST(ControllerCatalogue, OnlyTheWholeKeyInUpperCaseMatches) {
    RomIdentity id;
    lookupControllerRom(id, "36E44346");
    ASSERT_EQ(id.found, 1);
    // A second lookup keeps nothing of the first.
    lookupControllerRom(id, "CD701021");
    // The first entry fills all four lines and this one has no third, so the empty string here
    // shows that the old third line is gone.
    EXPECT_EQ(linesOf(id), (std::vector<std::string>{"Rancho, version 8.10R", "Seen on Rancho RT1000B", "", "(SCSI)"}));
    // Variants of a known key: in lower case, without its first digit, with a digit added and
    // without its last. Comparing only part of the key would let some of them through.
    for (const char* key : {"36e44346", "6E44346", "36E443460", "36E4434", "00000000", ""}) {
        // Fills the class and all four lines again before each miss, so that each of those fields
        // has something to be cleared.
        lookupControllerRom(id, "36E44346");
        lookupControllerRom(id, key);
        EXPECT_EQ(id.found, 0) << key;
        // The same reset state as after a miss in the motherboard catalogue: not found, but
        // expansion ROMs taken as supported.
        EXPECT_EQ(id.supportsExpansionRoms, 1) << key;
        EXPECT_EQ(id.classText.length, 0) << key;
        EXPECT_EQ(linesOf(id), (std::vector<std::string>{"", "", "", ""})) << key;
    }
}

}  // namespace
