// Report section 1: processor family and motherboard class.
#include <gtest/gtest.h>

#include "motherboard/cpuClass.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "tests/support.h"

using testing_support::defaultMachine;
using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

const char kBorder[] = "+--------------------------------------------------+";

// Each processor gets a fresh machine and a whole run, and the screen is then cut down to section
// 1. The 8086 family must pass on to section 2, while the 80286 and later must abort there.
TEST(MotherboardClass, EveryFamily) {
    struct Case {
        sim::CpuFamily cpu;
        const char* cpuText;
        // 1 is PC or XT class and lets the run go on. 0 (80286) and 2 (80386 or later) both print
        // "AT class" and abort, so only this code tells those two apart.
        uint8_t classCode;
    };
    const char* family8086 = "8086/8088/80186/80188/V20/V30";
    // clang-format off
    const Case cases[] = {
        {sim::CpuFamily::i8088, family8086, 1},    {sim::CpuFamily::i8086, family8086, 1},
        {sim::CpuFamily::v20, family8086, 1},      {sim::CpuFamily::v30, family8086, 1},
        {sim::CpuFamily::i80186, family8086, 1},   {sim::CpuFamily::i80188, family8086, 1},
        {sim::CpuFamily::i80286, "80286", 0},      {sim::CpuFamily::i80386, "80386 or later", 2},
        {sim::CpuFamily::i80486, "80386 or later", 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        sim::MachineConfig m = defaultMachine();
        m.cpu = c.cpu;
        ProbeRun r(m);
        r.run({"/NOPAUSE"});
        const std::string name = sim::cpuFamilyName(c.cpu);
        auto lines = r.screenLines();
        int title = findLine(lines, "| Part 1 of 5 - Motherboard class                  |");
        ASSERT_GE(title, 1) << name;
        std::vector<std::string> section(lines.begin() + title - 1, lines.end());
        std::vector<std::string> expected = {
            kBorder,
            "| Part 1 of 5 - Motherboard class                  |",
            kBorder,
            std::string("CPU type           = ") + c.cpuText,
        };
        EXPECT_TRUE(cpuTypeText == c.cpuText) << name;
        EXPECT_EQ(motherboardClassCode, c.classCode) << name;
        if (c.classCode == 1) {
            expected.push_back("Motherboard class  = PC or XT class (based on CPU type)");
            // The run goes on into later sections, so only the next two lines are kept: with five
            // lines expected so far, the section is cut to seven, the last being the border of
            // section 2.
            section.resize(expected.size() + 2);
            expected.push_back("");
            expected.push_back(kBorder);  // section 2 follows at once
            EXPECT_EQ(section, expected) << name;
            continue;
        }
        // clang-format off
        expected.insert(expected.end(), {
                                            "Motherboard class  = AT class (based on CPU type)",
                                            "",
                                            "",
                                            " PROBLEM - The motherboard is neither PC nor XT class.",
                                            "           (This program requires PC or XT class.)",
                                            "",
                                            "           Aborting ...",
                                            "",
                                            "",  // the cursor's line, where the run ends
                                        });
        // clang-format on
        EXPECT_EQ(section, expected) << name;
        EXPECT_EQ(abortRequested, 1) << name;
        EXPECT_EQ(r.pc.memory.readCount(), 0u) << name << ": only FLAGS is looked at";
        auto rows = r.pc.console.screen().transcriptRows();
        // The section starts at title - 1, so title + 6 is its eighth line, the PROBLEM one.
        // Column 1 is the P after the leading space, in light red (12); the class line at title +
        // 3 stays in the normal grey (7).
        EXPECT_EQ(rows[title + 6][1].color, 12) << name;
        EXPECT_EQ(rows[title + 3][0].color, 7) << name;
    }
}

TEST(MotherboardClass, AbortGoesIntoTheReportFileToo) {
    sim::MachineConfig m = defaultMachine();
    m.cpu = sim::CpuFamily::i80286;
    ProbeRun r(m);
    r.run({"/NOPAUSE", "/FILE"});
    const std::string tail =
        "CPU type           = 80286\r\n"
        "Motherboard class  = AT class (based on CPU type)\r\n"
        "\r\n\r\n"
        " PROBLEM - The motherboard is neither PC nor XT class.\r\n"
        "           (This program requires PC or XT class.)\r\n"
        "\r\n"
        "           Aborting ...\r\n"
        "\r\n";
    const std::string file = r.reportFile();
    // Stops the test when the file is shorter than the tail, since the unsigned subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    // The abort path must close the report as well as write it.
    EXPECT_FALSE(r.pc.report.isOpen());
}

}  // namespace
