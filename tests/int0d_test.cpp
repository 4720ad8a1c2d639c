// Report section 4, the interrupt 0Dh vector, in-process.
#include <gtest/gtest.h>

#include "disktest/int0dCheck.h"
#include "motherboard/biosCheck.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "tests/support.h"

using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

const std::vector<std::string> kHeader = {
    "+--------------------------------------------------+",
    "| Part 4 of 5 - INT 0Dh  (used for IRQ5)           |",
    "+--------------------------------------------------+",
};

sim::MachineConfig machineWith(uint8_t sizeByte, uint16_t segment, uint16_t offset) {
    sim::MachineConfig m;
    m.optionRom = {0x55, 0xAA, sizeByte};
    m.int0dSegment = segment;
    m.int0dOffset = offset;
    return m;
}

// Runs the section alone, as the driver would after sections 1 to 3.
struct Section {
    explicit Section(const sim::MachineConfig& m, uint8_t ibm5150 = 0, uint8_t ibm5160 = 0) : run(m) {
        sim::install(&run.pc);
        resetRunState();
        pauseDisabled = 1;
        motherboardRom.isIbm5150 = ibm5150;
        motherboardRom.isIbm5160 = ibm5160;
        checkInt0D();
    }
    std::vector<std::string> lines() const { return run.screenLines(); }
    ProbeRun run;
};

TEST(Int0dVector, ReportsTheRomRangeAndWhereTheVectorPoints) {
    Section s(machineWith(0x10, 0xC800, 0x0760));
    std::vector<std::string> expected = kHeader;
    expected.insert(expected.end(), {
                                        "C8000 ROM address - Start = C8000",
                                        "C8000 ROM address - End   = C9FFF    (based on the declared size)",
                                        "Int 0Dh vector points to  = C8760    (C800:0760)",
                                        "Points to C8000 ROM ?     = Yes      (FYI)",
                                        "",
                                        "",
                                    });
    EXPECT_EQ(s.lines(), expected);
    EXPECT_EQ(abortRequested, 0);
}

TEST(Int0dVector, InsideTheDeclaredRomBothBoundsIncluded) {
    struct Case {
        uint8_t sizeByte;
        uint16_t segment, offset;
        const char* endLine;
        const char* vectorLine;
        const char* answer;
    };
    const Case cases[] = {
        {0x10, 0xC800, 0x0000, "C9FFF", "C8000    (C800:0000)", "Yes      (FYI)"},
        {0x10, 0xC9FF, 0x000F, "C9FFF", "C9FFF    (C9FF:000F)", "Yes      (FYI)"},
        {0x10, 0xC000, 0xA000, "C9FFF", "CA000    (C000:A000)", "No       (FYI)"},
        {0x10, 0xC7FF, 0x000F, "C9FFF", "C7FFF    (C7FF:000F)", "No       (FYI)"},
        {0x20, 0xCB00, 0x0FFF, "CBFFF", "CBFFF    (CB00:0FFF)", "Yes      (FYI)"},
        {0x40, 0xC000, 0xFFFF, "CFFFF", "CFFFF    (C000:FFFF)", "Yes      (FYI)"},
        {0x40, 0xD000, 0x0000, "CFFFF", "D0000    (D000:0000)", "No       (FYI)"},
        {0x00, 0xC800, 0x0000, "C7FFF", "C8000    (C800:0000)", "No       (FYI)"},
        {0xFF, 0xE7DF, 0x000F, "E7DFF", "E7DFF    (E7DF:000F)", "Yes      (FYI)"},
        // 100000h shows as its low five digits but is compared in full.
        {0xFF, 0xFFFF, 0x0010, "E7DFF", "00000    (FFFF:0010)", "No       (FYI)"},
    };
    for (const Case& c : cases) {
        Section s(machineWith(c.sizeByte, c.segment, c.offset));
        auto lines = s.lines();
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[4], std::string("C8000 ROM address - End   = ") + c.endLine + "    (based on the declared size)");
        EXPECT_EQ(lines[5], std::string("Int 0Dh vector points to  = ") + c.vectorLine);
        EXPECT_EQ(lines[6], std::string("Points to C8000 ROM ?     = ") + c.answer) << c.vectorLine;
    }
}

TEST(Int0dVector, PowerOnVectorAbortsOnlyWithItsOwnIbmModel) {
    struct Case {
        uint8_t ibm5150, ibm5160;
        uint16_t segment, offset;
        const char* model;  // nullptr: no problem
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, 0xF000, 0xE6DD, "5150"}, {0, 1, 0xF000, 0xFF23, "5160"},
        // The same addresses written as another segment:offset.
        {1, 0, 0xFE6D, 0x000D, nullptr}, {0, 1, 0xFFF2, 0x0003, nullptr},
        // Each power-on value only with its own model.
        {0, 1, 0xF000, 0xE6DD, nullptr}, {1, 0, 0xF000, 0xFF23, nullptr},
        {0, 0, 0xF000, 0xE6DD, nullptr}, {0, 0, 0xF000, 0xFF23, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        Section s(machineWith(0x10, c.segment, c.offset), c.ibm5150, c.ibm5160);
        auto lines = s.lines();
        ASSERT_GE(lines.size(), 9u);
        std::vector<std::string> tail(lines.begin() + 8, lines.end());
        if (c.model == nullptr) {
            EXPECT_EQ(abortRequested, 0) << std::hex << c.segment << ":" << c.offset;
            EXPECT_EQ(tail, std::vector<std::string>{""}) << std::hex << c.segment << ":" << c.offset;
            continue;
        }
        std::string m = c.model, vector = m == "5150" ? "F000:E6DD" : "F000:FF23";
        EXPECT_EQ(abortRequested, 1);
        EXPECT_EQ(tail, (std::vector<std::string>{
                            "",
                            "",
                            " PROBLEM - IBM " + m + " BIOS, and interrupt 0Dh vector points to " + vector,
                            "           " + vector + " indicates 0Dh vector has not changed after " + m + " power on.",
                            "           The MFM/RLL controller is meant to change that vector.",
                            "           Sometimes, DOS will as well.",
                            "",
                            "           Aborting ...",
                            "",
                            "",
                        }));
        auto rows = s.run.pc.console.screen().transcriptRows();
        EXPECT_EQ(rows[10][1].color, 12) << "the problem block is light red";
        EXPECT_EQ(rows[15][11].color, 12);
        EXPECT_EQ(s.run.pc.console.screen().color(), 7);
    }
}

TEST(Int0dVector, AbortEndsTheRunBeforeTheDiskTests) {
    ProbeRun r(machineWith(0x10, 0xF000, 0xFF23));
    r.pc.setDosSwitches({"/NOPAUSE"});
    sim::install(&r.pc);
    resetRunState();
    motherboardRom.isIbm5160 = 1;
    probeMain();
    auto lines = r.screenLines();
    EXPECT_GE(findLine(lines, "           Aborting ..."), 0);
    EXPECT_EQ(findLine(lines, "| Part 5 of 5 - INT 13h                            |"), -1);
    EXPECT_EQ(r.pc.disk().callCount(), 0);
}

TEST(Int0dVector, NoIntCheckSkipsWithoutReadingMemory) {
    for (uint8_t noPause : {0, 1}) {
        ProbeRun r(machineWith(0x10, 0xF000, 0xFF23));
        r.pc.keyboard.addScript("k");
        sim::install(&r.pc);
        resetRunState();
        pauseDisabled = noPause;
        skipIntCheck = 1;
        motherboardRom.isIbm5160 = 1;
        uint64_t reads = r.pc.memory.readCount();
        checkInt0D();
        std::vector<std::string> expected = kHeader;
        expected.insert(expected.end(),
                        {"", ">>> Skipping this part because '/nointcheck' used as a command line switch.", "", ""});
        EXPECT_EQ(r.screenLines(), expected);
        EXPECT_EQ(r.pc.memory.readCount(), reads);
        EXPECT_EQ(abortRequested, 0);
        EXPECT_EQ(r.pc.keyboard.keysTaken(), noPause ? 0 : 1);
    }
}

}  // namespace
