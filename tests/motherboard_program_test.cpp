// Sections 1 and 2 in the built program, end to end.
#include <gtest/gtest.h>

#include "tests/support.h"

using testing_support::runProgram;

namespace {

// Contains its line feed, so it can be joined directly to the heading lines.
const std::string kBorder = "+--------------------------------------------------+\n";

TEST(MotherboardProgram, DefaultMachineShowsSectionsOneAndTwo) {
    auto r = runProgram({"--fast", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string sections = kBorder +
                                 "| Part 1 of 5 - Motherboard class                  |\n" + kBorder +
                                 "CPU type           = 8086/8088/80186/80188/V20/V30\n"
                                 "Motherboard class  = PC or XT class (based on CPU type)\n"
                                 "\n" +
                                 kBorder + "| Part 2 of 5 - ID the motherboard's BIOS ROM      |\n" + kBorder +
                                 "Model byte at FFFFE   = FE        (XT)\n"
                                 "Date at FFFF5         = 11/08/82  (in clones, do not trust this date)\n";
    // Two line feeds are asked for in front, so the first border must follow a blank line. The
    // text is searched for because other output surrounds it.
    EXPECT_NE(r.out.find("\n\n" + sections), std::string::npos) << r.out;
    const std::string identity =
        "CRC32 of last 8 KB    = 19F624A8        \n"
        "CRC32 indicates       = IBM revision 11/08/82\n"
        "                        For IBM Portable PC (IBM 5155)\n"
        "                           and early IBM XT (IBM 5160)\n"
        "                        Contains \"1501512 COPR. IBM 1981\"\n"
        "\n";
    // Searched for on its own, so the output between the date line and the CRC line is not pinned
    // down here.
    EXPECT_NE(r.out.find(identity), std::string::npos) << r.out;
    // Section 1 prints this word when it turns a board down, which must not happen on the default
    // machine.
    EXPECT_EQ(r.out.find("PROBLEM"), std::string::npos);
}

TEST(MotherboardProgram, AtClassCpuEndsTheRunInSectionOne) {
    // Both processors lead to the same AT class verdict and differ only in the CPU line.
    for (const char* cpu : {"80286", "80386"}) {
        auto r = runProgram({"--fast", "--cpu", cpu, "/NOPAUSE"});
        // Giving up on an unsuitable board is a regular end, so the exit status stays 0.
        EXPECT_EQ(r.status, 0) << cpu;
        // The third character tells the two names apart: "80286" has a 2 there and "80386" a 3.
        const std::string end = std::string("CPU type           = ") + (cpu[2] == '2' ? "80286" : "80386 or later") +
                                "\n"
                                "Motherboard class  = AT class (based on CPU type)\n"
                                "\n\n"
                                " PROBLEM - The motherboard is neither PC nor XT class.\n"
                                "           (This program requires PC or XT class.)\n"
                                "\n"
                                "           Aborting ...\n"
                                "\n";
        // The sizes are unsigned, so without this check a short output would make the subtraction
        // below wrap round.
        ASSERT_GE(r.out.size(), end.size()) << cpu;
        // Comparing the end of the output shows that nothing is printed after the abort message.
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << cpu;
        EXPECT_EQ(r.out.find("Part 2 of 5"), std::string::npos) << cpu;
    }
}

}  // namespace
