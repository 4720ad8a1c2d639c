// The INT 0Dh and INT 13h sections and the disk options, end to end.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support.h"

using testing_support::runProgram;

namespace {

// Runs the whole program and judges its disk sections by exit status and captured text. stepLines
// picks the lines that name a BIOS function out of what outputLines splits, in order, so an index
// stands for the same step in each run. Steps 0 to 3 succeed even without a drive, 4 asks whether
// the drive is ready, and 5 to 9 recalibrate, seek and read. Failed steps leave the status at 0;
// refused options give 2.
std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <= the piece after a final newline counts too: "a\n" has size 2, and start = 2 still
    // pushes an empty string.
    while (start <= out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Lines of the output that report an INT 13h step, as the terminal got them.
std::vector<std::string> stepLines(const std::string& out) {
    std::vector<std::string> steps;
    for (const auto& l : outputLines(out))
        if (l.find("(via function ") != std::string::npos) steps.push_back(l);
    return steps;
}

TEST(DiskProgram, DefaultMachineRunsAllSectionsToTenGreenResults) {
    auto r = runProgram({"--fast", "--color", "always", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Points to C8000 ROM ?     = Yes      (FYI)"), std::string::npos)
        << "the machine's INT 0Dh vector lies inside its controller ROM";
    auto steps = stepLines(r.out);
    ASSERT_EQ(steps.size(), 10u);
    for (size_t i = 0; i < steps.size(); ++i) {
        // Step 4 answers a question, so its good result is Yes. Escape code 32 turns the text
        // green and 39 restores the default colour.
        const char* word = i == 4 ? "\x1b[32mYes\x1b[39m" : "\x1b[32mSuccessful\x1b[39m";
        EXPECT_NE(steps[i].find(word), std::string::npos) << steps[i];
    }
    EXPECT_EQ(r.out.find("Error code descriptions:"), std::string::npos);
    EXPECT_EQ(r.out.find("INFO"), std::string::npos);
}

TEST(DiskProgram, WithoutADriveTheDriveStepsTimeOut) {
    auto r = runProgram({"--fast", "--drive", "none", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0);
    auto steps = stepLines(r.out);
    ASSERT_EQ(steps.size(), 10u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(steps[i].find("= Successful"), std::string::npos) << steps[i];
    EXPECT_NE(steps[4].find("Hard drive 0 - Reporting as 'ready' ?     = NO   [error=80h] (via function 10h)"),
              std::string::npos);
    for (size_t i = 5; i < 10; ++i) EXPECT_NE(steps[i].find("= FAIL [error=80h] (via"), std::string::npos) << steps[i];
    auto lines = outputLines(r.out);
    auto heading = std::find(lines.begin(), lines.end(), "Error code descriptions:");
    ASSERT_NE(heading, lines.end());
    // Six steps end in 80h, yet the code is described once and a blank line follows directly.
    EXPECT_EQ(*(heading + 1), "  Error 80h = Time out error");
    EXPECT_EQ(*(heading + 2), "");
}

TEST(DiskProgram, DiskOptionsApplyToTheTargetDrive) {
    // 81h has no drive by default: the geometry puts one there for /HD1.
    auto r = runProgram({"--fast", "--geometry", "20,2,17", "--fail", "02@5=10", "--fail", "0c=40", "/NOPAUSE", "/hd1"});
    EXPECT_EQ(r.status, 0);
    auto steps = stepLines(r.out);
    ASSERT_EQ(steps.size(), 10u);
    // From step 5 on: recalibrate works, the 0c fault names no cylinder and so fails both seeks,
    // the 02 fault hits the read at cylinder 5 only, and the read at cylinder 0 succeeds although
    // the seek before it failed.
    const char* results[] = {"Successful", "Successful",       "Successful",       "Successful",       "Yes",
                             "Successful", "FAIL [error=40h]", "FAIL [error=10h]", "FAIL [error=40h]", "Successful"};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_NE(steps[i].find(std::string("= ") + results[i] + " "), std::string::npos) << steps[i];
        if (i >= 4) {
            // rfind with position 0 can match at the start only, so nothing may stand before the
            // drive's name.
            EXPECT_EQ(steps[i].rfind("Hard drive 1 - ", 0), 0u) << "over its wait text: " << steps[i];
        }
    }

    // An image of 1 sector for a one-sector drive: both reads are outside it.
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/one.img", std::vector<uint8_t>(512, 0x5A));
    r = runProgram({"--fast", "--geometry", "1,1,1", "--disk-image", dir + "/one.img", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0);
    steps = stepLines(r.out);
    ASSERT_EQ(steps.size(), 10u);
    // Cylinder 0 is the only one, so the seek to cylinder 5 fails with 40h and the read there with
    // 04h. Step 9 reads cylinder 0, which the image holds, and succeeds.
    EXPECT_NE(steps[6].find("= FAIL [error=40h]"), std::string::npos) << steps[6];
    EXPECT_NE(steps[7].find("= FAIL [error=04h]"), std::string::npos) << steps[7];
    EXPECT_NE(steps[9].find("= Successful"), std::string::npos) << steps[9];
}

TEST(DiskProgram, BadDiskOptionsExitWithTwoAndOneLine) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/empty.img", {});
    testing_support::writeFile(dir + "/odd.img", std::vector<uint8_t>(1000, 0));
    testing_support::writeFile(dir + "/two.img", std::vector<uint8_t>(1024, 0));
    struct Case {
        std::vector<std::string> args;
        const char* option;
    };
    // Several values sit just past what a request can carry: cylinder 1024 needs an eleventh bit,
    // sector 64 a seventh. A fault with status 00 would be no failure. An image must be whole
    // sectors, which 1000 bytes are not, and fit the drive: 1024 bytes are two sectors, and 1,1,1
    // has one. In the last case --drive is the option blamed, not the image.
    const Case cases[] = {
        {{"--fail", "02=00"}, "--fail"},
        {{"--fail", "02"}, "--fail"},
        {{"--fail", "1G=01"}, "--fail"},
        {{"--fail", "123=01"}, "--fail"},
        {{"--fail", "02=100"}, "--fail"},
        {{"--fail", "02@x=04"}, "--fail"},
        {{"--fail", "02@1024=04"}, "--fail"},
        {{"--fail", "10@5=80"}, "--fail"},
        {{"--geometry", "0,4,17"}, "--geometry"},
        {{"--geometry", "1025,4,17"}, "--geometry"},
        {{"--geometry", "306,17,17"}, "--geometry"},
        {{"--geometry", "306,4,64"}, "--geometry"},
        {{"--geometry", "306,4"}, "--geometry"},
        {{"--geometry", "306,4,17,1"}, "--geometry"},
        {{"--geometry", "-1,4,17"}, "--geometry"},
        {{"--drive", "two"}, "--drive"},
        {{"--disk-image", dir + "/missing.img"}, "--disk-image"},
        {{"--disk-image", dir}, "--disk-image"},
        {{"--disk-image", dir + "/empty.img"}, "--disk-image"},
        {{"--disk-image", dir + "/odd.img"}, "--disk-image"},
        {{"--geometry", "1,1,1", "--disk-image", dir + "/two.img"}, "--disk-image"},
        {{"--drive", "none", "--disk-image", dir + "/two.img"}, "--drive"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("/NOPAUSE");
        auto r = runProgram(args);
        std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("hdcprobe: ") + c.option, 0), 0u) << r.err;
    }
}

}  // namespace
