// Report section 4, the interrupt 0Dh vector, in-process.
#include <gtest/gtest.h>

#include "controller/controllerCatalogue.h"
#include "controller/expansionRom.h"
#include "disktest/int0dCheck.h"
#include "motherboard/biosCheck.h"
#include "profiles/machines.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "tests/support.h"

using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

// Rows 0 to 2 of the section's screen. The fixed row numbers in the tests below count on this: ROM
// start is row 3, ROM end row 4, the vector row 5 and the yes/no answer row 6.
const std::vector<std::string> kHeader = {
    "+--------------------------------------------------+",
    "| Part 4 of 5 - INT 0Dh  (used for IRQ5)           |",
    "+--------------------------------------------------+",
};

// The option ROM is just the 55h AAh signature and the size byte, which counts 512-byte units. The
// vector is set on its own, so a test can point it inside or outside the range that the size byte
// declares.
sim::MachineConfig machineWith(uint8_t sizeByte, uint16_t segment, uint16_t offset) {
    sim::MachineConfig m;
    m.optionRom = {0x55, 0xAA, sizeByte};
    m.int0dSegment = segment;
    m.int0dOffset = offset;
    return m;
}

// Runs the section alone, as the driver would after sections 1 to 3,
// section 3 having found the controller ROM of catalogue key controller.
struct Section {
    // The order matters. The machine is installed before anything is checked, and the flags are
    // cleared before they are set, so that the clearing cannot undo the settings. Both model flags
    // are written each time, so a loop that builds one Section after another carries no model over
    // from the previous case.
    explicit Section(const sim::MachineConfig& m, uint8_t ibm5150 = 0, uint8_t ibm5160 = 0,
                     const char* controller = "36E44346")
        : run(m) {
        // What gets installed is the address of this object's own machine, so it is good only as
        // long as the Section lives.
        sim::install(&run.pc);
        clearRunFlags();
        pauseDisabled = 1;
        motherboardRom.isIbm5150 = ibm5150;
        motherboardRom.isIbm5160 = ibm5160;
        // The key decides how an unchanged vector is judged: in the tests below E9A9E92D counts as
        // a polling controller, while 36E44346 and 6B237A07 do not.
        lookupControllerRom(controllerRom, controller);
        checkInt0D();
    }
    std::vector<std::string> lines() const { return run.screenLines(); }
    ProbeRun run;
};

TEST(Int0dVector, ReportsTheRomRangeAndWhereTheVectorPoints) {
    // Size byte 10h is 16 * 512 = 2000h bytes, so the ROM ends at C8000h + 2000h - 1 = C9FFFh. The
    // vector C800:0760 is C8000h + 760h = C8760h.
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
    // The whole screen is compared, so an additional or missing row fails as well. The last empty
    // string is the row on which the cursor stands.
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
    // The end is C8000h + size * 512 - 1: 20h gives CBFFFh, 40h gives CFFFFh, and FFh gives C8000h
    // + 1FE00h - 1 = E7DFFh. Size 0 puts the end at C7FFFh, before the start, so even C8000h is
    // outside. Several rows use a segment other than C800h, because the answer depends on segment
    // * 16 + offset: C000:FFFF is CFFFFh and still inside.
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
        // Stops the test before the indexing below could run past the end of a short screen.
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[4], std::string("C8000 ROM address - End   = ") + c.endLine + "    (based on the declared size)");
        EXPECT_EQ(lines[5], std::string("Int 0Dh vector points to  = ") + c.vectorLine);
        // The vector is added to the message because the answer text alone would not tell which
        // case failed.
        EXPECT_EQ(lines[6], std::string("Points to C8000 ROM ?     = ") + c.answer) << c.vectorLine;
    }
}

// The abort needs the model flag and that model's exact segment and offset together. FE6D:000D is
// FE6D0h + Dh = FE6DDh, the same address as F000:E6DD, and yet it must not count. A comparison of
// linear addresses would break these cases.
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
        // The ROM stays at C8000h to C9FFFh in every case, so the vectors here all lie outside it
        // and only the model and the vector's two words vary.
        Section s(machineWith(0x10, c.segment, c.offset), c.ibm5150, c.ibm5160);
        auto lines = s.lines();
        ASSERT_GE(lines.size(), 9u);
        // Row 7 is the blank row after the answer, so the tail starts at row 8. Without a problem
        // that is just the cursor's row; otherwise the problem block follows. The size check above
        // makes begin() + 8 valid.
        std::vector<std::string> tail(lines.begin() + 8, lines.end());
        if (c.model == nullptr) {
            // An earlier case in this loop sets abortRequested to 1, so finding 0 here also relies
            // on the new Section having cleared it.
            EXPECT_EQ(abortRequested, 0) << std::hex << c.segment << ":" << c.offset;
            EXPECT_EQ(tail, std::vector<std::string>{""}) << std::hex << c.segment << ":" << c.offset;
            continue;
        }
        // The expected vector follows from the model: E6DD belongs to the 5150 and FF23 to the
        // 5160, as in the table.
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
        // Row 10 is the PROBLEM line: rows 7 to 9 are blank, and column 1 is its first letter. Row
        // 15, column 11 is the first letter of "Aborting", so the colour is checked at both ends
        // of the block.
        auto rows = s.run.pc.console.screen().transcriptRows();
        EXPECT_EQ(rows[10][1].color, 12) << "the problem block is light red";
        EXPECT_EQ(rows[15][11].color, 12);
        // The block has to put the colour back to light grey, or the text printed afterwards would
        // come out red.
        EXPECT_EQ(s.run.pc.console.screen().color(), 7);
    }
}

// Where an IBM BIOS's power-on vector stays, a controller whose BIOS
// hooked IRQ 2 or polls is no problem; any other still stops the run.
TEST(Int0dVector, PowerOnVectorLeftByAControllerOnIrq2OrPollingGoesOn) {
    const std::string irq2 = "INFO - The controller uses IRQ 2 (interrupt 0Ah), not IRQ 5.";
    const std::string polls = "INFO - This controller's BIOS uses no IRQ: it polls the controller.";
    struct Case {
        const char* name;
        uint8_t ibm5150, ibm5160;
        uint16_t segment, offset;      // INT 0Dh
        uint16_t segment0a, offset0a;  // INT 0Ah; 0:0 as the simulated BIOS leaves it
        const char* controller;
        std::vector<std::string> tail;  // from the line after "Points to C8000 ROM ?"; empty: the 5150/5160 block
    };
    // clang-format off
    const Case cases[] = {
        {"WD on IRQ 2, 5160", 0, 1, 0xF000, 0xFF23, 0xC800, 0x02CE, "B5ABDBF7",
         {"Int 0Ah vector points to  = C82CE    (C800:02CE)", "", irq2, "", ""}},
        {"IRQ 2 at the ROM's start, 5150", 1, 0, 0xF000, 0xE6DD, 0xC800, 0x0000, "0025B287",
         {"Int 0Ah vector points to  = C8000    (C800:0000)", "", irq2, "", ""}},
        {"IRQ 2 at the ROM's last byte", 0, 1, 0xF000, 0xFF23, 0xC9FF, 0x000F, "36E44346",
         {"Int 0Ah vector points to  = C9FFF    (C9FF:000F)", "", irq2, "", ""}},
        {"INT 0Ah one byte past the ROM", 0, 1, 0xF000, 0xFF23, 0xCA00, 0x0000, "36E44346", {}},
        {"INT 0Ah one byte before the ROM", 0, 1, 0xF000, 0xFF23, 0xC7FF, 0x000F, "36E44346", {}},
        {"polling ST11R, 5160", 0, 1, 0xF000, 0xFF23, 0, 0, "E9A9E92D", {"", polls, "", ""}},
        {"polling ST11R, 5150", 1, 0, 0xF000, 0xE6DD, 0, 0, "E9A9E92D", {"", polls, "", ""}},
        {"IRQ 2 before polling", 0, 1, 0xF000, 0xFF23, 0xC800, 0x0100, "E9A9E92D",
         {"Int 0Ah vector points to  = C8100    (C800:0100)", "", irq2, "", ""}},
        {"IRQ 5 controller, vector left", 0, 1, 0xF000, 0xFF23, 0, 0, "36E44346", {}},
        {"the ST11 1.5, not known to poll", 0, 1, 0xF000, 0xFF23, 0, 0, "6B237A07", {}},
        // Without the power-on vector nothing is looked at.
        {"IRQ 5 taken, INT 0Ah too", 0, 1, 0xC800, 0x0760, 0xC800, 0x02CE, "36E44346", {"", ""}},
        {"polling ROM, vector elsewhere", 0, 1, 0x0070, 0x006B, 0, 0, "E9A9E92D", {"", ""}},
        {"no IBM BIOS", 0, 0, 0xF000, 0xFF23, 0xC800, 0x02CE, "E9A9E92D", {"", ""}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MachineConfig m = machineWith(0x10, c.segment, c.offset);
        // Only the segment is tested, so a case with segment 0 leaves INT 0Ah as it is, whatever
        // its offset.
        if (c.segment0a != 0) {
            sim::MemoryPatch p;
            // A vector takes four bytes at number * 4, and 0Ah * 4 = 28h. The offset comes first
            // and each word has its low byte first: C800:02CE is stored as CE 02 00 C8.
            p.address = 0x28;
            p.bytes = {static_cast<uint8_t>(c.offset0a), static_cast<uint8_t>(c.offset0a >> 8),
                       static_cast<uint8_t>(c.segment0a), static_cast<uint8_t>(c.segment0a >> 8)};
            m.patches.push_back(p);
        }
        Section s(m, c.ibm5150, c.ibm5160, c.controller);
        auto lines = s.lines();
        ASSERT_GE(lines.size(), 8u);
        // This tail starts at row 7, one row earlier than in the test before, because the INT 0Ah
        // line comes directly after the yes/no answer.
        std::vector<std::string> tail(lines.begin() + 7, lines.end());
        // An empty tail stands for the abort. A case that ends with no message at all is written
        // as two empty strings, so the two cannot be confused.
        if (c.tail.empty()) {
            EXPECT_EQ(abortRequested, 1);
            ASSERT_GE(tail.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 3), (std::vector<std::string>{"", "", ""}));
            // rfind with position 0 is a test for a prefix. "IBM 51" fits both the 5150 and the
            // 5160, so one check serves both models.
            EXPECT_EQ(tail[3].rfind(" PROBLEM - IBM 51", 0), 0u) << tail[3];
            continue;
        }
        EXPECT_EQ(abortRequested, 0);
        EXPECT_EQ(tail, c.tail);
        // The new lines are in the normal colour.
        int coloured = 0;
        // Every cell of every row is counted, so one coloured character anywhere in the section
        // makes the total non-zero.
        for (const auto& row : s.run.pc.console.screen().transcriptRows())
            for (const auto& cell : row) coloured += cell.color != 7;
        EXPECT_EQ(coloured, 0);
    }
}

// Goes through probeMain instead of calling the section directly, since it is the driver that must
// act on the abort. The missing Part 5 banner shows that nothing was printed, and the call count
// of 0 that no disk call was made silently either.
TEST(Int0dVector, AbortEndsTheRunBeforeTheDiskTests) {
    ProbeRun r(machineWith(0x10, 0xF000, 0xFF23));
    r.pc.setDosSwitches({"/NOPAUSE"});
    sim::install(&r.pc);
    probeMain();
    auto lines = r.screenLines();
    EXPECT_GE(findLine(lines, "           Aborting ..."), 0);
    EXPECT_EQ(findLine(lines, "| Part 5 of 5 - INT 13h                            |"), -1);
    EXPECT_EQ(r.pc.disk().callCount(), 0);
}

// The model flag and the FF23 vector together would abort if the check ran. An abortRequested of 0
// therefore shows that the check was skipped and did not merely find nothing.
TEST(Int0dVector, NoIntCheckSkipsWithoutReadingMemory) {
    for (uint8_t noPause : {0, 1}) {
        ProbeRun r(machineWith(0x10, 0xF000, 0xFF23));
        // One key waits in the script. With pauses on, the skipped section must still take it;
        // with pauses off it must stay there. The screen has to be the same in both rounds.
        r.pc.keyboard.addScript("k");
        sim::install(&r.pc);
        clearRunFlags();
        pauseDisabled = noPause;
        skipIntCheck = 1;
        motherboardRom.isIbm5160 = 1;
        // Counted after the set-up, so that only reads made by checkInt0D itself can change the
        // number.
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

// Each run starts from the start-up state, also the second in one process:
// an IBM 5160 BIOS found in one run is not what section 4 sees in the next,
// which skips section 2. (Nothing is reset between the runs.)
TEST(Int0dVector, ASecondRunInOneProcessSeesNoModelOfTheFirst) {
    auto config = sim::builtinMachine("ibm5160");
    ASSERT_TRUE(config);
    config->int0dSegment = 0xF000;
    config->int0dOffset = 0xFF23;
    const std::string unchanged = " PROBLEM - IBM 5160 BIOS, and interrupt 0Dh vector points to F000:FF23";
    ProbeRun first(*config);
    first.run({"/NOPAUSE"});
    // The first run must really find the 5160. Otherwise the absence of the message in the second
    // run would prove nothing.
    EXPECT_GE(findLine(first.screenLines(), unchanged), 0);
    ProbeRun second(*config);
    // The machine is the same as before. With section 2 switched off, only a model left over from
    // the first run could bring the message back.
    second.run({"/NOPAUSE", "/NOMBCHECK"});
    auto lines = second.screenLines();
    EXPECT_EQ(findLine(lines, unchanged), -1);
    // Reaching Part 5 shows that the second run got past section 4, so the message is not missing
    // because the run stopped early.
    EXPECT_GE(findLine(lines, "| Part 5 of 5 - INT 13h                            |"), 0);
}
