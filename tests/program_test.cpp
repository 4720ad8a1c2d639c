// The built program, end to end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "sim/memory.h"
#include "sim/pc.h"
#include "sim/standin.h"
#include "tests/support.h"

using testing_support::crlfLines;
using testing_support::runProgram;

namespace {

TEST(Program, TooManyParameters) {
    auto r = runProgram({"--fast", "a", "b", "c", "d", "e"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\n" + std::string(55, '*') +
                  "\n*  HDCPROBE, version 3.2   (Oct 2025)                 *\n"
                  "*  INT 13h on XT-class MFM/RLL controllers.           *\n" +
                  std::string(55, '*') + "\n\n\nMore than 4 parameters in command line.\nAborting ...\n");
    EXPECT_FALSE(r.reportFileExists);
}

TEST(Program, HelpAfterDoubleDash) {
    auto r = runProgram({"--fast", "--", "/?"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nCommand line switches/options:\n\n/FILE       Screen output"), std::string::npos);
    EXPECT_NE(r.out.find("            - The computer booted from the XT-IDE card.\n\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Waiting"), std::string::npos);
}

TEST(Program, FileAndNoPauseWriteTheHeaderWithCrlf) {
    auto r = runProgram({"--fast", "--clock", "2025-10-05 14:03:06", "/FILE", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(r.reportFileExists);
    auto lines = crlfLines(r.reportFile);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[3], "*  Executed: 05/10/2025 14:03:09  (dd/mm/yyyy hh:mm:ss)");
    EXPECT_EQ(r.reportFile.find("Press a key"), std::string::npos);
    EXPECT_EQ(r.reportFile.find("Waiting"), std::string::npos);
    // No bare line feed and no carriage return of its own in the file.
    for (size_t i = 0; i < r.reportFile.size(); ++i) {
        if (r.reportFile[i] == '\n') {
            EXPECT_TRUE(i > 0 && r.reportFile[i - 1] == '\r') << i;
        }
        if (r.reportFile[i] == '\r') {
            EXPECT_TRUE(i + 1 < r.reportFile.size() && r.reportFile[i + 1] == '\n') << i;
        }
    }
    EXPECT_NE(r.out.find("Because you used the /FILE switch, I will copy all program output\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Press a key"), std::string::npos) << "overwritten on the screen, so not in a file";
}

// The text without its SGR colour sequences.
std::string withoutColours(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t end = text.compare(i, 2, "\x1b[") == 0 ? text.find_first_not_of("0123456789", i + 2) : std::string::npos;
        if (end != std::string::npos && text[end] == 'm')
            i = end;
        else
            plain += text[i];
    }
    return plain;
}

// Standard output that is no terminal gets the lines as they finally stand
// on the screen: from the first section on, those of the report file.
TEST(Program, OutputToAFileHoldsTheReportFilesLines) {
    for (const char* color : {"never", "always"}) {
        SCOPED_TRACE(color);
        auto r = runProgram({"--fast", "--color", color, "--clock", "2025-10-05 14:03:06", "/FILE", "/NOPAUSE"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
        std::string out = r.out;
        if (std::string(color) == "always") {
            EXPECT_NE(out.find("= \x1b[32mSuccessful\x1b[39m       (via function 00h)\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
            out = withoutColours(out);
        }
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        auto lines = crlfLines(r.reportFile);
        ASSERT_GT(lines.size(), 6u);
        std::string expected;
        for (size_t i = 6; i < lines.size(); ++i) expected += lines[i] + "\n";
        size_t first = out.find("+-----");
        ASSERT_NE(first, std::string::npos) << out;
        EXPECT_EQ(out.substr(first), expected);
    }
    // The transient texts and prompts of a run on an aborting machine too.
    auto aborted = runProgram({"--fast", "--cpu", "80286", "/FILE", "/NOPAUSE"});
    auto lines = crlfLines(aborted.reportFile);
    std::string expected;
    for (size_t i = 6; i < lines.size(); ++i) expected += lines[i] + "\n";
    EXPECT_EQ(aborted.out.substr(aborted.out.find("+-----")), expected);
}

TEST(Program, ExistingReportFileIsReplaced) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/HDCPROBE.TXT", std::vector<uint8_t>(100000, '~'));
    auto r = runProgram({"--fast", "/FILE", "/NOPAUSE"}, "", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.reportFile.find('~'), std::string::npos);
}

TEST(Program, ReportFileWriteFailureEndsTheRun) {
    std::string dir = testing_support::makeTempDir();
    ASSERT_EQ(symlink("/dev/full", (dir + "/HDCPROBE.TXT").c_str()), 0);
    auto r = runProgram({"--fast", "/FILE", "/NOPAUSE"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdcprobe: cannot write HDCPROBE.TXT: No space left on device\n");
}

TEST(Program, BadOptionsAndImagesExitWithTwoBeforeTheReport) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/big.bin", std::vector<uint8_t>(131073, 0));
    testing_support::writeFile(dir + "/empty.bin", {});
    // A 128 KB BIOS starts at E0000h, inside an option ROM of over 96 KB.
    testing_support::writeFile(dir + "/flash.bin", std::vector<uint8_t>(131072, 0xFF));
    testing_support::writeFile(dir + "/rom.bin", std::vector<uint8_t>(0x18001, 0xFF));
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--cpu", "z80"},
        {"--color", "pink"},
        {"--int0d", "C800"},
        {"--int0d", "C800:12345"},
        {"--clock", "yesterday"},
        {"--clock", "9999-12-31 23:59:59"},
        {"--clock", "2100-01-01 00:00:00"},
        {"--clock", "1979-12-31 23:59:59"},
        {"-x"},
        {"-"},
        {"--fast", "-hx"},
        {"-?"},
        {"--machine", "nosuch"},
        {"--bios", dir + "/missing.bin"},
        {"--bios", dir + "/big.bin"},
        {"--bios", dir + "/empty.bin"},
        {"--option-rom", dir + "/missing.bin"},
        {"--machine"},
        {"--bios", dir + "/flash.bin", "--option-rom", dir + "/rom.bin"},
        {"--format", "json"},
        {"--identify", "--format", "xml", "a.bin"},
        {"--identify"},
        {"--identify", "--", "--fast"},
    };
    for (const auto& args : cases) {
        auto r = runProgram(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("hdcprobe: ", 0), 0u) << r.err;
    }
    auto big = runProgram({"--bios", dir + "/big.bin"});
    EXPECT_NE(big.err.find("big.bin"), std::string::npos);
    EXPECT_NE(big.err.find("131072"), std::string::npos);
}

TEST(Program, DosSwitchesStartAtTheFirstWordWithoutADash) {
    const struct {
        std::vector<std::string> args;
        const char* out;   // found in standard output
        const char* err;   // standard error, whole
    } cases[] = {
        {{"-h"}, "Usage: hdcprobe", ""},
        {{"-V"}, "hdcprobe 3.2", ""},
        {{"--fast", "/NOPAUSE", "-x", "/HD1"}, "Hard drive 1 - Read",
         "hdcprobe: warning: '-x': not a switch of the probe, which ignores it (see /?)\n"},
        {{"--fast", "--", "/NOPAUSE", "--cpu"}, "Part 5 of 5", ""},
        // Taken as a switch, as documented, but most likely meant as an option.
        {{"--fast", "/NOPAUSE", "--cpu=80286", "--color"}, "Part 5 of 5",
         "hdcprobe: warning: '--cpu=80286' after the DOS switches goes to the probe, not to hdcprobe: put options "
         "first (or '--' before the switches if it is meant)\n"
         "hdcprobe: warning: '--color' after the DOS switches goes to the probe, not to hdcprobe: put options "
         "first (or '--' before the switches if it is meant)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        auto r = runProgram(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Program, MachineNamesInAnyCaseAndNearMisses) {
    auto upper = runProgram({"--fast", "--machine", "IBM5160", "/NOPAUSE"});
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_EQ(upper.err, "");
    EXPECT_EQ(upper.out, runProgram({"--fast", "/NOPAUSE"}).out);
    auto typo = runProgram({"--machine", "ibm5161"});
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(typo.err,
              "hdcprobe: --machine 'ibm5161': no such built-in machine (see --list-machines) or profile file; did you "
              "mean ibm5160?\n");
    auto option = runProgram({"--fats"});
    EXPECT_EQ(option.err, "hdcprobe: --fats: unknown option; did you mean --fast? (see --help)\n");
    auto zero = runProgram({"--max-instructions", "0"});
    EXPECT_EQ(zero.err, "hdcprobe: --max-instructions '0': not a whole number from 1 to 999999999999999999\n");
}

TEST(Program, ARomInTheWrongPlaceIsSaidAndRunAsAsked) {
    std::string dir = testing_support::makeTempDir();
    sim::OptionRomStandIn rom;
    rom.sizeByte = 0x10;
    testing_support::writeFile(dir + "/hdc.bin", sim::makeOptionRomStandIn(rom));
    sim::BiosStandIn bios;
    testing_support::writeFile(dir + "/xt-bios.bin", sim::makeBiosStandIn(bios));
    auto swapped = runProgram({"--fast", "--bios", dir + "/hdc.bin", "--option-rom", dir + "/xt-bios.bin", "/NOPAUSE"});
    EXPECT_EQ(swapped.status, 0);
    EXPECT_EQ(swapped.err,
              "hdcprobe: warning: --bios '" + dir + "/hdc.bin' begins with 55h AAh and has no jump at its reset vector: "
              "an option ROM (--option-rom)? Running it as the BIOS, as asked\n"
              "hdcprobe: warning: --option-rom '" + dir + "/xt-bios.bin' has a jump at its reset vector and no 55h AAh: "
              "a motherboard BIOS (--bios)? Running it as the option ROM, as asked\n");
    EXPECT_NE(swapped.out.find("Part 1 of 5"), std::string::npos);
    auto right = runProgram({"--fast", "--bios", dir + "/xt-bios.bin", "--option-rom", dir + "/hdc.bin", "/NOPAUSE"});
    EXPECT_EQ(right.err, "");
}

TEST(Program, ListMachinesSaysTheImagesAreStandIns) {
    auto r = runProgram({"--list-machines"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("ibm5160"), std::string::npos);
    EXPECT_NE(r.out.find("stand-in"), std::string::npos);
}

TEST(Program, ABiosOf128KbEndsAtFffffh) {
    // A flash part: something at its start, a known BIOS in its last 8 KB.
    sim::BiosStandIn ibm;
    ibm.crc = 0x19F624A8;
    std::vector<uint8_t> flash(131072 - 8192, 0xFF);
    flash[0] = 0x12;
    const auto last = sim::makeBiosStandIn(ibm);
    flash.insert(flash.end(), last.begin(), last.end());
    sim::MachineConfig config;
    config.bios = flash;
    sim::Pc pc(config);
    EXPECT_EQ(pc.memory.read(0xE0000), 0x12);
    EXPECT_EQ(pc.memory.read(0xFFFF0), 0xEA);

    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/flash.bin", flash);
    auto r = runProgram({"--bios", dir + "/flash.bin", "--fast", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CRC32 indicates       = IBM revision 11/08/82"), std::string::npos) << r.out;
}

}  // namespace
