// The built program, end to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "sim/memory.h"
#include "sim/pc.h"
#include "sim/standin.h"
#include "tests/support.h"

using testing_support::crlfLines;
using testing_support::runProgram;

namespace {

// --fast belongs to the host and is not counted; the five letters are one more than the probe
// takes. The probe's own refusal ends with status 0, unlike a bad host option, which gives 2.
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
    // The "--" ends the host's options, so "/?" reaches the probe and brings up its help, not the
    // usage text of -h.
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
    // The clock was set to 14:03:06, so three seconds of the machine's time have passed by the
    // time this line is made. The date is turned round from the option's year-first form.
    EXPECT_EQ(lines[3], "*  Executed: 05/10/2025 14:03:09  (dd/mm/yyyy hh:mm:ss)");
    EXPECT_EQ(r.reportFile.find("Press a key"), std::string::npos);
    EXPECT_EQ(r.reportFile.find("Waiting"), std::string::npos);
    // No bare line feed and no carriage return of its own in the file.
    for (size_t i = 0; i < r.reportFile.size(); ++i) {
        // The two checks together make the line ends strict: each line feed needs a carriage
        // return before it, and each carriage return a line feed after it. The index tests keep
        // the first and last character from reaching outside the string.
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
        // Looks for ESC, "[" and digits up to the first other character. If that is an "m", the
        // index moves onto it and the loop steps past, so "\x1b[32mSuccessful" becomes
        // "Successful". Sequences of another kind are copied unchanged, which lets the caller's
        // search for a left-over ESC find them.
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
    // Both settings must lead to the same text: "never" directly, "always" once its colour
    // sequences are taken out.
    for (const char* color : {"never", "always"}) {
        SCOPED_TRACE(color);
        auto r = runProgram({"--fast", "--color", color, "--clock", "2025-10-05 14:03:06", "/FILE", "/NOPAUSE"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
        std::string out = r.out;
        // The conversion to std::string compares the characters; two char pointers would be
        // compared by address.
        if (std::string(color) == "always") {
            // The colour covers the word alone and ends before the padding, so the blanks that
            // line up the columns are not coloured.
            EXPECT_NE(out.find("= \x1b[32mSuccessful\x1b[39m       (via function 00h)\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
            out = withoutColours(out);
        }
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        auto lines = crlfLines(r.reportFile);
        ASSERT_GT(lines.size(), 6u);
        std::string expected;
        // The first six lines are the file's header, which is left out here. crlfLines has split
        // the text at its line ends, so each line gets the bare line feed that standard output
        // uses.
        for (size_t i = 6; i < lines.size(); ++i) expected += lines[i] + "\n";
        // The first frame marks where the sections begin. What stands before it on standard
        // output, such as the notice about /FILE, differs from the file's header; from here to the
        // end the two must be equal.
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

// The old file is filled with a character that the report does not use, so one "~" left over would
// mean that the file was added to or only partly overwritten.
TEST(Program, ExistingReportFileIsReplaced) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/HDCPROBE.TXT", std::vector<uint8_t>(100000, '~'));
    auto r = runProgram({"--fast", "/FILE", "/NOPAUSE"}, "", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.reportFile.find('~'), std::string::npos);
}

TEST(Program, ReportFileWriteFailureEndsTheRun) {
    std::string dir = testing_support::makeTempDir();
    // Writes to /dev/full fail with "No space left on device". The link gives it the report's name
    // in the folder where the program runs, so the failure comes without filling a disk.
    ASSERT_EQ(symlink("/dev/full", (dir + "/HDCPROBE.TXT").c_str()), 0);
    auto r = runProgram({"--fast", "/FILE", "/NOPAUSE"}, "", dir);
    // A failure during the run gives 1, while options and images refused beforehand give 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdcprobe: cannot write HDCPROBE.TXT: No space left on device\n");
}

TEST(Program, BadOptionsAndImagesExitWithTwoBeforeTheReport) {
    std::string dir = testing_support::makeTempDir();
    // One byte more than the 131072 that a BIOS image may have.
    testing_support::writeFile(dir + "/big.bin", std::vector<uint8_t>(131073, 0));
    testing_support::writeFile(dir + "/empty.bin", {});
    // A 128 KB BIOS starts at E0000h, inside an option ROM of over 96 KB.
    testing_support::writeFile(dir + "/flash.bin", std::vector<uint8_t>(131072, 0xFF));
    // 18000h bytes are 96 KB, the room from C8000h up to E0000h. The one byte more falls on the
    // first byte of the 128 KB BIOS, so each image is acceptable alone but not the pair.
    testing_support::writeFile(dir + "/rom.bin", std::vector<uint8_t>(0x18001, 0xFF));
    // The clock cases include the years on either side of the accepted 1980 to 2099. "C800:12345"
    // has an offset of five digits, more than 16 bits hold. In the last case "--fast" stands
    // behind "--" and is therefore a file name.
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
        // One line feed means a message of one line, and the search from position 0 checks that it
        // begins with the program's name.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("hdcprobe: ", 0), 0u) << r.err;
    }
    // The message must name the file and the limit, so that the user can see which image is too
    // long and by how much.
    auto big = runProgram({"--bios", dir + "/big.bin"});
    EXPECT_NE(big.err.find("big.bin"), std::string::npos);
    EXPECT_NE(big.err.find("131072"), std::string::npos);
}

// A word with a dash behind /NOPAUSE goes to the probe, and what is said depends on the word: "-x"
// is reported as an unknown switch, while "--cpu=80286" gets a hint about the order because it
// looks like a host option. After an explicit "--" the same kind of word brings no warning.
TEST(Program, DosSwitchesStartAtTheFirstWordWithoutADash) {
    // clang-format off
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
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        auto r = runProgram(c.args);
        EXPECT_EQ(r.status, 0);
        // Standard output needs only to contain the text, but standard error is compared whole, so
        // an unexpected warning fails the case.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Program, MachineNamesInAnyCaseAndNearMisses) {
    auto upper = runProgram({"--fast", "--machine", "IBM5160", "/NOPAUSE"});
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_EQ(upper.err, "");
    // Equal output shows that the name is matched without regard to case and that this machine is
    // the default. It also needs standard output to be the same from one run to the next, with no
    // trace of the real time.
    EXPECT_EQ(upper.out, runProgram({"--fast", "/NOPAUSE"}).out);
    // The name is one digit off, so the error offers the nearest machine but does not run it.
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
    // Ten hex is 16 blocks of 512 bytes, an option ROM of 8 KB.
    rom.sizeByte = 0x10;
    testing_support::writeFile(dir + "/hdc.bin", sim::makeOptionRomStandIn(rom));
    sim::BiosStandIn bios;
    testing_support::writeFile(dir + "/xt-bios.bin", sim::makeBiosStandIn(bios));
    // The two images are given the wrong way round on purpose. The run must still go ahead with
    // them and end with status 0.
    auto swapped = runProgram({"--fast", "--bios", dir + "/hdc.bin", "--option-rom", dir + "/xt-bios.bin", "/NOPAUSE"});
    EXPECT_EQ(swapped.status, 0);
    // Compares only the warnings. The note on parts 4 and 5 comes after them and has a test of its
    // own below.
    EXPECT_EQ(swapped.err.substr(0, swapped.err.find("hdcprobe: note: ")),
              "hdcprobe: warning: --bios '" + dir + "/hdc.bin' begins with 55h AAh and has no jump at its reset vector: "
              "an option ROM (--option-rom)? Running it as the BIOS, as asked\n"
              "hdcprobe: warning: --option-rom '" + dir + "/xt-bios.bin' has a jump at its reset vector and no 55h AAh: "
              "a motherboard BIOS (--bios)? Running it as the option ROM, as asked\n");
    EXPECT_NE(swapped.out.find("Part 1 of 5"), std::string::npos);
    // The same images in their proper places: a note may still appear, but no warning.
    auto right = runProgram({"--fast", "--bios", dir + "/xt-bios.bin", "--option-rom", dir + "/hdc.bin", "/NOPAUSE"});
    EXPECT_EQ(right.err.find("warning"), std::string::npos) << right.err;
}

// Parts 4 and 5 come from the machine's profile whatever ROM images are
// given, and a built-in machine's BIOS or option ROM from its stand-ins
// unless replaced: one line says so, and names what the profile sets.
TEST(Program, GivenRomImagesOneLineSaysWherePartsFourAndFiveComeFrom) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/xt-bios.bin", sim::makeBiosStandIn(sim::BiosStandIn()));
    sim::OptionRomStandIn hdc;
    hdc.sizeByte = 0x10;
    testing_support::writeFile(dir + "/hdc.bin", sim::makeOptionRomStandIn(hdc));
    // This profile sets an INT 0Dh vector and the geometry of drive 81h. Both values must turn up
    // in the note of the case that uses it with /HD1, which selects that drive.
    const std::string profile = "[vectors]\n0D = \"C800:02CF\"\n[drives.81]\ngeometry = [615, 4, 17]\n";
    testing_support::writeFile(dir + "/bench.toml", std::vector<uint8_t>(profile.begin(), profile.end()));
    const std::string tail = " on the simulated disk BIOS; scripts/xt.sh runs a ROM's own code\n";
    // The beginning shared by the ibm5160 cases. Where another remark comes first, substr(16) cuts
    // off "hdcprobe: note: ", which is 16 characters long, and the rest follows the semicolon as
    // part of one line.
    const std::string ibm =
        "hdcprobe: note: parts 4 and 5 follow the profile of the built-in machine ibm5160, not the "
        "code of the ROM images given: INT 0Dh at C800:0760, ";
    // The text is the whole of standard error. It is empty in the last two cases, where no image
    // file is given and so there is nothing to explain.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--bios", dir + "/xt-bios.bin", "--option-rom", dir + "/hdc.bin"},
         ibm + "drive 80h of 306 cylinders, 4 heads, 17 sectors" + tail},
        {{"--machine", "IBM5160", "--option-rom", dir + "/hdc.bin", "--drive", "none"},
         "hdcprobe: note: part 2 shows the built-in machine ibm5160's stand-in for its BIOS, not yours (--bios FILE "
         "gives yours); "
             + ibm.substr(16) + "no drive 80h" + tail},
        {{"--bios", dir + "/xt-bios.bin"},
         "hdcprobe: note: part 3 shows the built-in machine ibm5160's stand-in for its controller's ROM, not yours "
         "(--option-rom FILE gives yours, --option-rom none takes it out); "
             + ibm.substr(16) + "drive 80h of 306 cylinders, 4 heads, 17 sectors" + tail},
        {{"--bios", dir + "/xt-bios.bin", "--option-rom", "none"},
         ibm + "drive 80h of 306 cylinders, 4 heads, 17 sectors" + tail},
        {{"--machine", "ibm5170", "--cpu", "8088", "--bios", dir + "/xt-bios.bin"},
         "hdcprobe: note: part 3 finds no option ROM: the built-in machine ibm5170 has none (--option-rom FILE gives "
         "yours); parts 4 and 5 follow the profile of the built-in machine ibm5170, not the code of the ROM images "
         "given: INT 0Dh at F000:FF23, drive 80h of 615 cylinders, 4 heads, 17 sectors"
             + tail},
        {{"--machine", dir + "/bench.toml", "--bios", dir + "/xt-bios.bin", "/HD1"},
         "hdcprobe: note: parts 4 and 5 follow the profile " + dir
             + "/bench.toml, not the code of the ROM images "
               "given: INT 0Dh at C800:02CF, drive 81h of 615 cylinders, 4 heads, 17 sectors"
             + tail},
        {{"--option-rom", "none"}, ""},
        {{"--machine", dir + "/bench.toml"}, ""},
    };
    for (const Case& c : cases) {
        // --fast goes in front and /NOPAUSE at the end because the first DOS switch ends the
        // options. Put before the case's own words, /NOPAUSE would turn its --bios into a word for
        // the probe.
        std::vector<std::string> args = {"--fast"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("/NOPAUSE");
        auto r = runProgram(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        // The note does not stop the run: the report must still get to its second part.
        EXPECT_NE(r.out.find("Part 2 of 5"), std::string::npos) << r.out;
    }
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
    // Filler for 128 KB less the 8 KB of the BIOS, which is appended below so that it ends the
    // image. The 12h in the first byte stands out from the FFh around it.
    std::vector<uint8_t> flash(131072 - 8192, 0xFF);
    flash[0] = 0x12;
    const auto last = sim::makeBiosStandIn(ibm);
    flash.insert(flash.end(), last.begin(), last.end());
    sim::MachineConfig config;
    config.bios = flash;
    sim::Pc pc(config);
    // Checks both ends of the mapping: the image's first byte at E0000h, and at FFFF0h the far
    // jump, opcode EAh, where the processor starts after a reset.
    EXPECT_EQ(pc.memory.read(0xE0000), 0x12);
    EXPECT_EQ(pc.memory.read(0xFFFF0), 0xEA);

    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/flash.bin", flash);
    auto r = runProgram({"--bios", dir + "/flash.bin", "--fast", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The CRC belongs to the last 8 KB alone, so the revision is found only if those bytes are
    // measured and not the whole flash part.
    EXPECT_NE(r.out.find("CRC32 indicates       = IBM revision 11/08/82"), std::string::npos) << r.out;
}

// A name's control characters are shown escaped, never sent to the terminal.
TEST(Program, NamesWithControlCharactersAreShownEscaped) {
    std::string dir = testing_support::makeTempDir();
    // The folder really carries a tab and an escape sequence in its name, so that a path through
    // it is valid and only the file in it is absent.
    ASSERT_EQ(mkdir((dir + "/a\tb\x1b[31m").c_str(), 0755), 0);
    // A name with such characters is shown in double quotes, with the tab as \t and ESC in octal
    // as \033. Names without them appear in single quotes, unchanged.
    const std::string red = dir + "/a\tb\x1b[31m/x.bin", shownRed = "\"" + dir + "/a\\tb\\033[31m/x.bin\"";
    // A lone E9h is not valid UTF-8, so it is escaped as octal 351. The last case below has the
    // same letter as the valid pair C3h A9h, which is left as it is.
    const std::string latin1 = dir + "/caf\xe9.bin", shownLatin1 = "\"" + dir + "/caf\\351.bin\"";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--bios", red}, "hdcprobe: --bios " + shownRed + ": cannot open: No such file or directory\n"},
        {{"--option-rom", latin1}, "hdcprobe: --option-rom " + shownLatin1 + ": cannot open: No such file or directory\n"},
        {{"--machine", red},
         "hdcprobe: --machine " + shownRed + ": no such built-in machine (see --list-machines) or profile file\n"},
        {{"--dos-program", red}, "hdcprobe: --dos-program " + shownRed + ": cannot be read\n"},
        // Printable UTF-8 is shown as it is.
        {{"--bios", dir + "/caf\xc3\xa9.bin"},
         "hdcprobe: --bios '" + dir + "/caf\xc3\xa9.bin': cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        auto r = runProgram(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
    }
    // Written only after the loop, whose cases need this file to be absent. It now holds "cpu =
    // 1", and the 1 is the seventh character of the first line, hence 1:7 in the message. The path
    // is escaped there too.
    testing_support::writeFile(red, {'c', 'p', 'u', ' ', '=', ' ', '1'});
    auto profile = runProgram({"--machine", red});
    EXPECT_EQ(profile.err, "hdcprobe: " + shownRed + ":1:7: cpu: expected a string, found an integer\n");
}

TEST(Program, PipesAreReadAndAFifoWithoutAWriterIsSaidNotWaitedOn) {
    std::string dir = testing_support::makeTempDir();
    sim::BiosStandIn ibm;
    ibm.crc = 0x19F624A8;
    const auto bios = sim::makeBiosStandIn(ibm);
    // The image comes through a pipe on descriptor 3, which the program opens by name. A pipe
    // cannot be rewound and does not tell its length beforehand, so the image has to be read
    // through to its end.
    auto piped = runProgram({"--fast", "--bios", "/dev/fd/3", "/NOPAUSE"}, "", "", [&] { testing_support::onAPipe(bios); });
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("CRC32 indicates       = IBM revision 11/08/82"), std::string::npos);

    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    for (const char* option : {"--bios", "--option-rom", "--machine"}) {
        // Opening a FIFO for reading normally blocks until somebody opens it for writing. The time
        // limit is there to show that the program reports the FIFO and does not wait.
        const auto start = std::chrono::steady_clock::now();
        auto r = runProgram({option, dir + "/fifo"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(r.status, 2);
        // The message for --machine has the bare path, while the two ROM options put their own
        // name first and the path in quotes.
        const std::string where = std::string(option) == "--machine" ? "" : std::string(option) + " ";
        EXPECT_EQ(r.err, "hdcprobe: " + where + (where.empty() ? dir + "/fifo" : "'" + dir + "/fifo'")
                             + ": a FIFO that nothing is writing to\n");
    }
    // A FIFO with a writer waiting in its open() is read.
    auto fifo = runProgram({"--fast", "--bios", dir + "/fifo", "/NOPAUSE"}, "", "", [&] {
        // The child is the writer: its open() waits until the program opens the FIFO to read. It
        // leaves through _exit() on both paths, so that it never returns into the code of the
        // parent or runs its exit handlers.
        if (fork() == 0) {
            int fd = open((dir + "/fifo").c_str(), O_WRONLY);
            // A short write counts as a failure, since the program would then get an incomplete
            // image.
            if (fd < 0 || write(fd, bios.data(), bios.size()) != static_cast<ssize_t>(bios.size())) _exit(1);
            _exit(0);
        }
    });
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_NE(fifo.out.find("CRC32 indicates       = IBM revision 11/08/82"), std::string::npos);
}

// A profile file beside a built-in machine's name wins, in any letter case.
TEST(Program, AProfileFileOfABuiltInMachinesNameWins) {
    std::string dir = testing_support::makeTempDir();
    // Name and processor differ from those of the built-in machine, so the output tells which of
    // the two was used.
    const std::string text = "name = \"my xtide\"\ncpu = \"80286\"\n";
    for (const char* file : {"xtide", "XTIDE", "XTide"}) {
        // Each spelling has a folder of its own, which is then the working folder. The three files
        // therefore cannot be mistaken for one another, even where file names ignore case.
        std::string sub = dir + "/" + file;
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        testing_support::writeFile(sub + "/" + file, std::vector<uint8_t>(text.begin(), text.end()));
        auto r = runProgram({"--fast", "--machine", file, "/NOPAUSE"}, "", sub);
        EXPECT_EQ(r.status, 0) << r.err;
        // The note repeats the name as typed but gives the built-in machine's in lower case, with
        // the way to reach it.
        EXPECT_EQ(r.err, std::string("hdcprobe: note: --machine '") + file +
                             "': the profile file of that name, not the built-in machine xtide (from another folder, "
                             "--machine xtide is the built-in one)\n");
        EXPECT_NE(r.out.find("80286"), std::string::npos) << r.out;
        // The list must follow the same rule as a run and show the name written inside the
        // profile.
        auto list = runProgram({"--list-machines", "--machine", file}, "", sub);
        EXPECT_NE(list.out.find("Machine profile " + std::string(file) + ":\n\n  my xtide"), std::string::npos) << list.out;
    }
    // Without --machine, the default is the built-in one, whatever is here.
    testing_support::writeFile(dir + "/ibm5160", std::vector<uint8_t>(text.begin(), text.end()));
    // The profile lies in the working folder under the default machine's name. Only its 80286
    // would give it away, so that number must be absent from the report, and no note may appear.
    auto r = runProgram({"--fast", "/NOPAUSE"}, "", dir);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("80286"), std::string::npos);
}

}  // namespace
