// The motherboard BIOS catalogue: every row found through its key, as
// section 2 shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "measure/crc32.h"
#include "motherboard/biosCatalogue.h"
#include "motherboard/biosCheck.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "sim/standin.h"
#include "tests/support.h"

using testing_support::defaultMachine;
using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

enum : unsigned { kNoScan = 1, k5150 = 2, k5160 = 4, k5162 = 8, k5170 = 16 };

struct Row {
    const char* key;
    const char* classText;
    unsigned flags;
    int texts;  // how many of line1..line4 are filled
    // Every text where the row is known in full (an empty one between
    // filled ones included), else only the first.
    std::vector<std::string> known;
};

// clang-format off
const Row kRows[] = {
    {"12D33FB8", "PC", kNoScan | k5150, 3, {"IBM revision 04/24/81", "First revision BIOS for IBM PC (IBM 5150)", "ROM has '5700051' printed on it"}},
    {"B7D4EC46", "PC", kNoScan | k5150, 3, {"IBM revision 10/19/81", "Early revision BIOS for IBM PC (IBM 5150)", "ROM has '5700671' printed on it"}},
    {"8B6AE505", "PC", k5150, 4, {"IBM revision 08/16/82", "A revision of BIOS for IBM PC (IBM 5150)", "ROM has '5000024' printed on it", "Contains \"5000024 COPR. IBM 1982\""}},
    {"9B791D3E", "PC", k5150, 4, {"IBM revision 10/27/82", "Final revision BIOS for IBM PC (IBM 5150)", "ROM has '1501476' printed on it", "Contains \"COPR. IBM 1981\""}},
    {"E88792B3", "PC", k5150, 4, {"IBM revision 10/27/82", "Final revision BIOS for IBM PC (IBM 5150)", "ROM has '1501476' printed on it", "Contains \"COPR. IBM 1982\""}},
    {"5C3F0256", "XT", k5160, 3, {"IBM revision 08/16/82", "Very early IBM XT (IBM 5160)", "Contains \"5000026 COPR. IBM 1982\""}},
    {"19F624A8", "XT", k5160, 4, {"IBM revision 11/08/82", "For IBM Portable PC (IBM 5155)", "   and early IBM XT (IBM 5160)", "Contains \"1501512 COPR. IBM 1981\""}},
    {"6A08AB25", "XT", k5160, 4, {"IBM revision 11/08/82", "For IBM Portable PC (IBM 5155)", "   and early IBM XT (IBM 5160)", "Contains \"1501512 COPR. IBM 1982\""}},
    {"70F0FF28", "XT", k5160, 3, {"IBM revision 01/10/86", "For IBM XT (IBM 5160)", "Contains \"62X0851 COPR. IBM 1986\""}},
    {"2FE57EA0", "XT", k5160, 3, {"IBM revision 05/09/86", "For IBM XT (IBM 5160)", "Contains \"62X0890 COPR. IBM 1986\""}},
    {"DA4618DE", "AT", k5162, 4, {"IBM revision 04/21/86", "For IBM XT Model 286 (IBM 5162)", "Contains \"78X7462 COPR. IBM 1981, 1986\"", "Note: Computer is AT-class, not XT-class\""}},
    {"51E2AC41", "AT", k5162, 3, {"\"78X7462COPR. IBM CORP.\"", "\"286 MOD IBM Internal Use Only\"", "Modified BIOS for IBM 5162"}},
    {"7EDD3233", "AT", k5170, 3, {"IBM revision 01/10/84", "For IBM AT (IBM 5170)", "Contains \"6181028 COPR. IBM 1984\""}},
    {"8DEDE3AE", "AT", k5170, 3, {"IBM revision 06/10/85", "For IBM AT (IBM 5170)", "Contains \"6480090 COPR. IBM 1981, 1985\""}},
    {"3784DEF6", "AT", k5170, 3, {"IBM revision 11/15/85", "For IBM AT (IBM 5170)", "Contains \"62X0820 COPR. IBM 1981, 1985\""}},
    {"E33F5E6B", "AT", k5170, 3, {"IBM revision 11/15/85", "For IBM AT (IBM 5170)", "Contains \"61X9266 COPR. IBM 1981, 1985\""}},
    {"0A6121D3", "XT", 0, 3, {"\"Central Point Software\"", "Version 1.11", "Known to be used on VTech Laser Turbo XT"}},
    {"0B5BEBA9", "XT", 0, 3, {"\"PattersonLabs IBM(R) compatible ROM BIOS\""}},
    {"0BCAFD1F", "XT", 0, 1, {"\"8088-BIOS (C) 1985,1986, AMI\""}},
    {"123AC8E2", "XT", 0, 3, {"Xi 8088 BIOS"}},
    {"15117381", "XT", 0, 2, {"\"80286 CPU BIOS VERSION 3.28f\""}},
    {"16F4FDC8", "XT", 0, 3, {"\"Phoenix Technologies Ltd\"", "\"Phoenix ROM BIOS Ver 2.27\"", "\"YANGTECH.INC\""}},
    {"1BC6CB0E", "PC", 0, 3, {"Compaq BIOS"}},
    {"1D1CDFE4", "PC", 0, 2, {"Commodore PC10-III"}},
    {"1D1F7C38", "PC", 0, 3, {"Compaq BIOS", "Revision C", "Known to be used on Compaq Portable"}},
    {"1FA122FB", "AT", 0, 3, {"8088/86 Modular BIOS Version 3.0F", "", "HEADSTART PLUS ver. 2.0", "Seen used on Vendex Headstart Plus"}},
    {"1FCE495D", "AT", 0, 3, {"Compaq BIOS"}},
    {"22CA9D52", "XT", 0, 3, {"ITT Corporation"}},
    {"26727FFD", "AT", 0, 3, {"Compaq BIOS"}},
    {"3AD8B503", "PC", 0, 3, {"Corona/Cordata"}},
    {"3BBD295B", "XT", 0, 3, {"\"Hyosung Computer\""}},
    {"3F2D2A76", "XT", 0, 2, {"\"DTK Corp. COMPUTER '88\"", "\"DTK/ERSO/BIOS 2.42\""}},
    {"3FEF0B0B", "PC", 0, 3, {"Eagle Computer", "ROM U1101 of the main board", "Known to be used on Eagle PC Spirit"}},
    {"466F4E9A", "XT", 0, 3, {"(C) COMPUTER TURBO"}},
    {"49A68552", "PC", 0, 4, {"An Olivetti BIOS"}},
    {"4C243424", "PC", 0, 3, {"Corona/Cordata", "Version 3.10", "Known to be used on Corona PPC-21, Olivetti M18P"}},
    {"4C6E23F3", "XT", 0, 2, {"\"American XT Computer\"", "\"American XT BIOS V.1.32\""}},
    {"5619F8CB", "XT", 0, 3, {"HEADSTART LX ver. 2.36"}},
    {"56890807", "PC", 0, 4, {"An Olivetti BIOS"}},
    {"5B3953E5", "XT", 0, 3, {"\"XT BIOS V2.05\"", "\"COPYRIGHT Award Software Inc. 1986\"", "\"SUPERWAVE ELECTRONIC CO., LTD.\""}},
    {"6828C8C7", "AT", 0, 3, {"Compaq BIOS"}},
    {"6AA1C7A0", "XT", 0, 3, {"\"PattersonLabs IBM (R)compatible ROM BIOS\""}},
    {"6B3872CA", "PC", 0, 3, {"\"MITSUBISHI ELECTRIC CORP.\""}},
    {"6BB83A39", "XT", 0, 3, {"AMI-8088 BIOS"}},
    {"6EE6F4B8", "AT", 0, 3, {"Compaq BIOS"}},
    {"77F8CD98", "AT", 0, 3, {"Compaq BIOS"}},
    {"7B3C960D", "AT", 0, 2, {"Unknown"}},
    {"836235BB", "PC", 0, 4, {"Contains \"1.10 Copyright (c) Hitachi, Ltd. 1985.\""}},
    {"882D2AF4", "AT", 0, 2, {"Award Software"}},
    {"8AACA1E3", "XT", 0, 3, {"\"T U R B O - XT 1986\"", "Version 3.10", "Known to be used on an X'GOLDEN Turbo XT"}},
    {"8C4F4604", "XT", 0, 2, {"\"ROM BIOS FOR KAYPRO 2000 - Ver j.08X\""}},
    {"8FB1D407", "AT", 0, 3, {"Dell"}},
    {"93213E22", "PC", 0, 3, {"Columbia Data Products"}},
    {"96A56814", "XT", 0, 2, {"\"Phoenix Technologies Ltd\"", "Known to be used on an ALCO 8 MHz board"}},
    {"9B7E9C40", "XT", 0, 3, {"\"Phoenix Technologies Ltd\"", "\"Phoenix ROM BIOS Ver 2.51\"", "\"Micro-Universe ver 1.0B\""}},
    {"A6E5A45E", "AT", 0, 3, {"Compaq BIOS"}},
    {"AADD8397", "XT", 0, 1, {"\"Faraday Electronics 1983\""}},
    {"AC79DBF9", "AT", 0, 1, {"Seen on a SupersPORT 286"}},
    {"AEC96E13", "XT", 0, 3, {"\"86(C) TD3.86 ID:75102637\"", "Version TD 3.86", "XT-class motherboard BIOS (8088/8086)"}},
    {"B0E1B8EE", "PC", 0, 3, {"\"Copyright (C) Eagle Computer, Inc.\""}},
    {"B21A2589", "XT", 0, 4, {"\"8088/86 Modular BIOS\""}},
    {"B282870E", "AT", 0, 3, {"Compaq BIOS"}},
    {"B45A7DD3", "XT", 0, 3, {"\"Central Point Software\"", "Version 1.26", "Known to be used on VTech Laser XT/3"}},
    {"BA7797DB", "XT", 0, 2, {"\"Phoenix Technologies Ltd\"", "Known to be used on a Super 10-B1 board"}},
    {"BBE7DC12", "XT", 0, 2, {"\"ETHOM Associates Inc.\"", "\"Personal Computer Version 1.1F\""}},
    {"C58DAF4D", "XT", 0, 2, {"\"S.pecial I.ntegrated D.esigns Co.\"", "\"BIOS For PC,XT-16 Version 4.1\""}},
    {"C8A64B29", "XT", 0, 4, {"An Olivetti BIOS"}},
    {"CD0FC034", "PC", 0, 3, {"\"Copyright (c) 1986 Wilkinson Software\"", "Version 2.812 of 1986", "Known to be used on Eagle PC-2"}},
    {"CF5CF87E", "PC", 0, 3, {"\"MITSUBISHI ELECTRIC CORP.\""}},
    {"D319FEA7", "XT", 0, 2, {"\"EXCEL-TURBO Computer\"", "Version 3.1 of 9/20/1985"}},
    {"D4E32BC2", "PC", 0, 4, {"An Olivetti BIOS", "Version 1.1", "1984 / 16 KB sized", "Known to be used on AT&T PC 6300"}},
    {"D861C857", "PC", 0, 3, {"Compaq BIOS", "Revision J, part number 106265-002", "Known to be used on Compaq Deskpro (8086)"}},
    {"DFA1C0C9", "PC", 0, 3, {"Columbia Data Products"}},
    {"E30B2683", "AT", 0, 3, {"Compaq BIOS"}},
    {"E9A055B2", "PC", kNoScan, 3, {"Compaq BIOS", "Revision B", "Known to be used on Compaq Portable"}},
    {"EADCE6BF", "PC", 0, 3, {"Corona/Cordata"}},
    {"FEB4BBF8", "PC", 0, 3, {"Columbia Data Products"}},
};
// clang-format on


template <int N>
std::string str(const BoundedText<N>& t) {
    return std::string(t.chars, t.length);
}

// Section 2 between its heading and the next section's (or the end of the
// run), without the empty lines at its end.
std::vector<std::string> sectionTwo(const std::vector<std::string>& lines) {
    return testing_support::sectionBody(lines, "| Part 2 of 5 - ID the motherboard's BIOS ROM      |");
}

std::string sumText(const std::vector<uint8_t>& image) {
    uint32_t sum = 0;
    for (size_t i = image.size() - 8192; i < image.size(); ++i) sum += image[i];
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

        std::vector<std::string> expected = {
            "Model byte at FFFFE   = FF        (PC, or 08/16/82 BIOS of IBM XT)",
            "Date at FFFF5         = ........  (some clones have no date there)",
            "Checksum of last 8 KB = " + sumText(m.bios) + "  (simple byte addition)",
            std::string("CRC32 of last 8 KB    = ") + row.key,
            "CRC32 indicates       = " + row.known[0],
        };
        const auto all = sectionTwo(r.screenLines());
        ASSERT_GE(all.size(), expected.size() + row.texts - 1);
        const auto moreBegin = all.begin() + expected.size(), moreEnd = moreBegin + row.texts - 1;
        EXPECT_EQ(std::vector<std::string>(all.begin(), moreBegin), expected);
        const std::vector<std::string> more(moreBegin, moreEnd), after(moreEnd, all.end());

        // The further texts, each under the first; an empty one leaves no line.
        std::set<std::string> seen = {row.known[0]};
        for (size_t i = 0; i < more.size(); ++i) {
            ASSERT_EQ(more[i].substr(0, 24), std::string(24, ' '));
            std::string text = more[i].substr(24);
            EXPECT_NE(text.find_first_not_of(' '), std::string::npos) << "an empty text shows no line";
            EXPECT_LE(text.size(), 49u) << text;
            EXPECT_TRUE(seen.insert(text).second) << "repeats a line of its row: " << text;
        }
        if (row.known.size() > 1) {
            std::vector<std::string> given;
            for (size_t i = 1; i < row.known.size(); ++i)
                if (!row.known[i].empty()) given.push_back(std::string(24, ' ') + row.known[i]);
            EXPECT_EQ(more, given);
        }

        EXPECT_EQ(motherboardRom.found, 1);
        EXPECT_EQ(str(motherboardRom.classText), row.classText);
        EXPECT_EQ(motherboardRom.supportsExpansionRoms, (row.flags & kNoScan) ? 0 : 1);
        EXPECT_EQ(motherboardRom.isIbm5150, (row.flags & k5150) ? 1 : 0);
        EXPECT_EQ(motherboardRom.isIbm5160, (row.flags & k5160) ? 1 : 0);
        EXPECT_EQ(motherboardRom.isIbm5162, (row.flags & k5162) ? 1 : 0);
        EXPECT_EQ(motherboardRom.isIbm5170, (row.flags & k5170) ? 1 : 0);
        const BoundedText<80>* fields[4] = {&motherboardRom.line1, &motherboardRom.line2, &motherboardRom.line3,
                                            &motherboardRom.line4};
        int filled = 0, last = 0;
        for (int i = 0; i < 4; ++i)
            if (fields[i]->length != 0) filled++, last = i + 1;
        EXPECT_EQ(filled, row.texts);
        if (row.known.size() == 1) {
            EXPECT_EQ(last, row.texts) << "filled from line1 on without gaps";
        }

        std::vector<std::string> block;
        if (row.flags & kNoScan) {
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
        EXPECT_EQ(after, block);
        EXPECT_EQ(abortRequested, block.empty() ? 0 : 1);
        EXPECT_EQ(classMismatch, std::string(row.classText) == "AT" && !(row.flags & kNoScan) ? 1 : 0);
    }
}

TEST(MotherboardCatalogue, KeysAreWholeUpperCaseTexts) {
    RomIdentity id;
    lookupMotherboardBios(id, "19F624A8");
    ASSERT_EQ(id.found, 1);
    // Each miss starts from the reset state, whatever the last lookup left.
    for (const char* miss : {"19f624a8", "19F624A", "19F624A8 ", "00000000", ""}) {
        lookupMotherboardBios(id, "12D33FB8");
        ASSERT_EQ(id.supportsExpansionRoms, 0);
        lookupMotherboardBios(id, miss);
        EXPECT_EQ(id.found, 0) << miss;
        EXPECT_EQ(id.supportsExpansionRoms, 1) << miss;
        EXPECT_EQ(id.isIbm5150 + id.isIbm5160 + id.isIbm5162 + id.isIbm5170, 0) << miss;
        EXPECT_EQ(str(id.classText) + str(id.line1) + str(id.line2) + str(id.line3) + str(id.line4), "") << miss;
    }
}

}  // namespace
