// Report section 2: model byte, date, sums, identity and the two fatal checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "measure/crc32.h"
#include "motherboard/biosCheck.h"
#include "motherboard/cpuClass.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "sim/standin.h"
#include "tests/support.h"

using testing_support::crlfLines;
using testing_support::defaultMachine;
using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

const char kBorder[] = "+--------------------------------------------------+";
const char kTitle[] = "| Part 2 of 5 - ID the motherboard's BIOS ROM      |";
// Both the input and part of the expected output: the tests set it as the CPU's type, and the
// mismatch message repeats it word for word.
const char k8086[] = "8086/8088/80186/80188/V20/V30";

// Built from the length, so a text of length 0 gives "" whatever its characters hold.
std::string str(const Text& t) { return std::string(t.chars, t.length); }

// Section 2 after its heading, up to the next heading or the end, without
// the empty lines at its end.
std::vector<std::string> sectionTwo(const std::vector<std::string>& lines) {
    return testing_support::sectionBody(lines, kTitle);
}

sim::MachineConfig withBios(const sim::BiosStandIn& bios) {
    sim::MachineConfig m = defaultMachine();
    m.bios = sim::makeBiosStandIn(bios);
    return m;
}

sim::MachineConfig withCatalogued(uint32_t crc) {
    sim::BiosStandIn bios;
    bios.crc = crc;
    return withBios(bios);
}

// Section 2 called on its own, after whatever section 1 would have left.
class BiosCheck : public ::testing::Test {
protected:
    // The order counts. The new run is in place, and the former one destroyed, before the globals
    // are reset and its machine installed. pauseDisabled and cpuTypeText are set after
    // clearRunFlags so that the reset cannot undo them.
    void start(const sim::MachineConfig& m, const char* cpuType = k8086) {
        run = std::make_unique<ProbeRun>(m);
        clearRunFlags();
        sim::install(&run->pc);
        pauseDisabled = 1;
        cpuTypeText = cpuType;
    }
    // The installed machine is a pointer into this object, so it has to live as long as section 2
    // may be called.
    std::unique_ptr<ProbeRun> run;
};

// 0xFA sits between two known values and 0x00 far from all of them; both must fall to the text for
// unknown bytes.
TEST(ModelByte, Texts) {
    // clang-format off
    const std::pair<uint8_t, const char*> cases[] = {
        {0xFF, "PC, or 08/16/82 BIOS of IBM XT"}, {0xFE, "XT"}, {0xFD, "PCjr"},
        {0xFC, "AT or XT-286"}, {0xFB, "XT"}, {0xFA, "Unknown - some clones have none"},
        {0xF9, "PC Convertible"}, {0x00, "Unknown - some clones have none"},
    };
    // clang-format on
    for (const auto& [byte, text] : cases) EXPECT_EQ(str(modelByteText(byte)), text) << int(byte);
}

TEST(BiosFields, ModelByteAndDateLines) {
    struct Case {
        std::optional<uint8_t> model;
        std::string date;
        const char* modelLine;
        const char* dateLine;
    };
    const Case cases[] = {
        {0xFB, "01/10/86", "Model byte at FFFFE   = FB        (XT)",
         "Date at FFFF5         = 01/10/86  (in clones, do not trust this date)"},
        {0x00, "", "Model byte at FFFFE   = 00        (Unknown - some clones have none)",
         "Date at FFFF5         = ........  (some clones have no date there)"},
        {0xFC, "11-15-85", "Model byte at FFFFE   = FC        (AT or XT-286)",
         "Date at FFFF5         = 11-15-85  (some clones have no date there)"},
        // Unprintable bytes show as dots; only the third character decides.
        {0xFE, std::string("1\x7F/ \x01x\xFF~", 8), "Model byte at FFFFE   = FE        (XT)",
         "Date at FFFF5         = 1./ .x.~  (in clones, do not trust this date)"},
    };
    // These go through the whole program, unlike the tests on the BiosCheck fixture, so the lines
    // are seen as a user's run prints them.
    for (const Case& c : cases) {
        sim::BiosStandIn bios;
        bios.modelByte = c.model;
        bios.dateText = c.date;
        ProbeRun r(withBios(bios));
        r.run({"/NOPAUSE"});
        auto body = sectionTwo(r.screenLines());
        ASSERT_GE(body.size(), 2u);
        EXPECT_EQ(body[0], c.modelLine);
        EXPECT_EQ(body[1], c.dateLine);
    }
}

TEST_F(BiosCheck, NoMbCheckSkipsWithoutReadingMemory) {
    start(defaultMachine());
    skipMotherboardCheck = 1;
    // Set back after start(), which turned pauses off: the prompt after the skip message is part
    // of what is tested.
    pauseDisabled = 0;
    // Taken after the set-up, so that reads made while building the machine do not count.
    uint64_t before = run->pc.memory.readCount();
    checkMotherboardBios();
    EXPECT_EQ(run->pc.memory.readCount(), before);
    auto lines = run->screenLines();
    // Cuts off the prompt and what follows it, which the next check looks for in the raw output.
    lines.resize(7);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"", kBorder, kTitle, kBorder, "",
                                        ">>> Skipping this part because '/nombcheck' used as a command line switch.", ""}));
    EXPECT_NE(run->output().find("command line switch.\n\nPress a key to continue "), std::string::npos);
    EXPECT_EQ(abortRequested, 0);
    // Left as at start-up: section 4 then sees no IBM model.
    EXPECT_EQ(motherboardRom.found + motherboardRom.supportsExpansionRoms + motherboardRom.isIbm5150
                  + motherboardRom.isIbm5160,
              0);
    // An empty checksum text shows that the sums were skipped too, not just their lines.
    EXPECT_EQ(crcText.length, 0);
}

// Three CPU types against four kinds of BIOS, and one case with no CPU type. An 8086-class CPU
// clashes with an AT-class BIOS, the later ones with PC-class and XT-class; an unidentified BIOS
// or an unknown CPU never stops the run.
TEST_F(BiosCheck, ClassAgainstCpuType) {
    struct Bios {
        std::optional<uint32_t> crc;
        const char* label;  // "": unidentified
    };
    const Bios pc{0x8B6AE505, "PC-class"}, xt{0x19F624A8, "XT-class"}, at{0xDA4618DE, "AT-class"}, none{{}, ""};
    struct Case {
        const char* cpu;
        Bios bios;
        bool mismatch;
    };
    // clang-format off
    const Case cases[] = {
        {k8086, pc, false},           {k8086, xt, false},           {k8086, at, true},
        {k8086, none, false},         {"80286", pc, true},          {"80286", xt, true},
        {"80286", at, false},         {"80286", none, false},       {"80386 or later", pc, true},
        {"80386 or later", xt, true}, {"80386 or later", at, false}, {"80386 or later", none, false},
        {"", at, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cpu) + " / " + c.bios.label);
        sim::BiosStandIn bios;
        bios.crc = c.bios.crc;
        // A new machine and new flags for each case; a mismatch left over from the one before
        // would otherwise pass for this one's.
        start(withBios(bios), c.cpu);
        checkMotherboardBios();
        EXPECT_EQ(classMismatch, c.mismatch ? 1 : 0);
        EXPECT_EQ(abortRequested, c.mismatch ? 1 : 0);
        EXPECT_EQ(str(biosClassLabel), c.bios.label);
        auto lines = run->screenLines();
        // From the CRC line the loop below moves on over the identity lines, whose number differs
        // from row to row, to the last one before an empty line. The rest of the screen is then
        // compared whole.
        int last = findLine(lines, "CRC32 of last 8 KB    = " + str(crcText));
        ASSERT_GE(last, 0);
        while (static_cast<size_t>(last + 1) < lines.size() && !lines[last + 1].empty()) ++last;
        std::vector<std::string> tail(lines.begin() + last + 1, lines.end());
        std::vector<std::string> expected = {""};
        if (c.mismatch)
            expected = {"",
                        std::string(" PROBLEM - The CPU is an ") + c.cpu,
                        std::string("           but the motherboard BIOS is an ") + c.bios.label + " one.",
                        "           !!!!!!!!!!!!!!!!",
                        "",
                        "           Aborting ...",
                        ""};
        expected.push_back("");  // the cursor's line
        EXPECT_EQ(tail, expected);
        if (c.mismatch) {
            auto rows = run->pc.console.screen().transcriptRows();
            // Row last + 1 is the empty one, so last + 2 is the PROBLEM line and last + 4 the
            // exclamation marks. Columns 1 and 11 are their first characters after the indent; 12
            // is light red.
            EXPECT_EQ(rows[last + 2][1].color, 12);
            EXPECT_EQ(rows[last + 4][11].color, 12);
        }
    }
}

TEST_F(BiosCheck, BiosWithoutExpansionRomScanAbortsBeforeTheClassCheck) {
    // Three catalogued BIOSes whose rows say they do not look for expansion ROMs.
    for (uint32_t crc : {0x12D33FB8u, 0xB7D4EC46u, 0xE9A055B2u}) {
        // A PC-class BIOS with an 80286 would also fail the class check.
        start(withCatalogued(crc), "80286");
        uint64_t before = run->pc.memory.readCount();
        checkMotherboardBios();
        // The model byte, the date, and the last 8 KB once per sum.
        EXPECT_EQ(run->pc.memory.readCount() - before, 1u + 8u + 2u * 8192u);
        // The run stops, yet classMismatch stays 0 and the class label empty: the second check was
        // not reached, although an 80286 would have failed it.
        EXPECT_EQ(abortRequested, 1);
        EXPECT_EQ(classMismatch, 0);
        EXPECT_EQ(biosClassLabel.length, 0);
        auto lines = run->screenLines();
        int problem = findLine(lines, " PROBLEM - That particular motherboard BIOS is known NOT to support");
        // Greater than 0, not merely found, because the line before it is read next.
        ASSERT_GT(problem, 0);
        EXPECT_EQ(lines[problem - 1], "");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + problem + 1, lines.end()),
                  (std::vector<std::string>{"           BIOS expansion ROM's.",
                                            "           Support is needed because XT-class hard disk",
                                            "           controllers contain a BIOS expansion ROM.", "",
                                            "           Aborting ...", "", ""}));
        EXPECT_EQ(run->pc.console.screen().transcriptRows()[problem][1].color, 12);
        EXPECT_EQ(findLine(lines, " PROBLEM - The CPU is an 80286"), -1);
    }
}

// Run without /NOPAUSE, so the prompt has to appear after the last line of the section.
TEST(BiosCheckRun, UnidentifiedBiosEndsWithThePause) {
    ProbeRun r(withBios(sim::BiosStandIn{}));
    r.run({});
    auto body = sectionTwo(r.screenLines());
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), "BIOS identified as    = [UNABLE TO IDENTIFY]");
    EXPECT_NE(r.output().find("BIOS identified as    = [UNABLE TO IDENTIFY]\n\nPress a key to continue "),
              std::string::npos);
    EXPECT_EQ(motherboardRom.found, 0);
    // A BIOS not found counts as supporting expansion ROMs, so the run goes on; the skipped check
    // above leaves 0 here instead.
    EXPECT_EQ(motherboardRom.supportsExpansionRoms, 1);
    EXPECT_EQ(classMismatch, 0);
    EXPECT_EQ(abortRequested, 0);
}

TEST(BiosCheckRun, ProgressTextsAreCoveredOnScreenAndKeptOutOfTheFile) {
    sim::MachineConfig m = defaultMachine();
    uint32_t sum = 0;
    // Adds up the last 8 KB independently of the program. At most 8192 * 255 = 0x1FE000, so 32
    // bits cannot overflow, and eight digits with the ending NUL fill sumText exactly.
    for (size_t i = m.bios.size() - 8192; i < m.bios.size(); ++i) sum += m.bios[i];
    char sumText[9];
    std::snprintf(sumText, sizeof sumText, "%08X", sum);
    ProbeRun r(m);
    // /FILE brings in the second output: the screen may overwrite a progress text with blanks,
    // whereas the file must never receive it.
    r.run({"/NOPAUSE", "/FILE"});
    auto screen = r.screenLines();
    for (const auto& line : screen) EXPECT_EQ(line.find("Calculating"), std::string::npos) << line;
    // Nothing of the longer progress text is left behind the results.
    int shownCrc = findLine(screen, "CRC32 of last 8 KB    = 19F624A8");
    // At least 1, since the line above it is read next; findLine gives -1 when there is none.
    ASSERT_GE(shownCrc, 1);
    EXPECT_EQ(screen[shownCrc - 1], std::string("Checksum of last 8 KB = ") + sumText + "  (simple byte addition)");
    EXPECT_EQ(r.reportFile().find("Calculating"), std::string::npos);
    auto file = crlfLines(r.reportFile());
    int crc = findLine(file, "CRC32 of last 8 KB    = 19F624A8        ");
    ASSERT_GE(crc, 1) << "the report file keeps the eight trailing blanks";
    EXPECT_EQ(file[crc - 1], std::string("Checksum of last 8 KB = ") + sumText + "  (simple byte addition)");
    EXPECT_EQ(file[crc + 1], "CRC32 indicates       = IBM revision 11/08/82");
}

}  // namespace
