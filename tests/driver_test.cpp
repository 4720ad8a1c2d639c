// The run driver and the report writer, in-process on the simulated PC.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "report/runFlags.h"
#include "run/driver.h"
#include "report/writer.h"
#include "tests/support.h"

using testing_support::crlfLines;
using testing_support::findLine;
using testing_support::ProbeRun;
using testing_support::readFile;

namespace {

// Six rows with an empty one at each end. The help test compares the first six rows with this and
// then reads fixed rows such as 7 and 9, so a row added here shifts those numbers too.
const std::vector<std::string> kBanner = {
    "",
    "*******************************************************",
    "*  HDCPROBE, version 3.2   (Oct 2025)                 *",
    "*  INT 13h on XT-class MFM/RLL controllers.           *",
    "*******************************************************",
    "",
};

// The count is clamped, so a screen with fewer than n rows gives a failed comparison instead of a
// read past the end.
std::vector<std::string> head(const std::vector<std::string>& lines, size_t n) {
    return std::vector<std::string>(lines.begin(), lines.begin() + std::min(n, lines.size()));
}

// "/?" comes first among five parameters and still brings the refusal, so the count is checked
// before help is considered. The exit code stays 0.
TEST(Driver, MoreThanFourParametersAreRefusedBeforeHelp) {
    ProbeRun r;
    EXPECT_EQ(r.run({"/?", "b", "c", "d", "e"}), 0);
    auto lines = r.screenLines();
    std::vector<std::string> expected = kBanner;
    expected.insert(expected.end(), {"", "More than 4 parameters in command line.", "Aborting ..."});
    expected.push_back("");
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(r.pc.report.created());
    EXPECT_EQ(r.pc.clock.delayedMs(), 0u);
}

TEST(Driver, FourParametersAreAccepted) {
    ProbeRun r;
    r.run({"/NOPAUSE", "x", "y", "z"});
    EXPECT_EQ(findLine(r.screenLines(), "More than 4 parameters in command line."), -1);
    // At least 3 simulated seconds show that the run got past the parameter checks; the refusal
    // and the help screen both end with no delay at all.
    EXPECT_EQ(r.pc.clock.delayedMs() >= 3000u, true);
}

TEST(Driver, HelpOnlyAsFirstParameter) {
    for (const char* form : {"?", "/?", "/help", "/Help", "/HELP"}) {
        ProbeRun r;
        EXPECT_EQ(r.run({form}), 0);
        auto lines = r.screenLines();
        // Rows up to 20 are read by index below, so a short screen has to end the test here.
        ASSERT_GE(lines.size(), 22u) << form;
        EXPECT_EQ(head(lines, 6), kBanner);
        EXPECT_EQ(lines[7], "Command line switches/options:");
        EXPECT_EQ(lines[9], "/FILE       Screen output will be copied to a file named HDCPROBE.TXT");
        EXPECT_EQ(lines[17], "/HD1        The program will target hard drive 1 instead of hard drive 0.");
        EXPECT_EQ(lines[20], "            - The computer booted from the XT-IDE card.");
        EXPECT_EQ(r.pc.clock.delayedMs(), 0u) << "help runs nothing";
    }
    // Near misses: the word without its slash, a dash for the slash and a shortened form all start
    // a normal run.
    for (const char* notHelp : {"help", "-?", "/H"}) {
        ProbeRun r;
        r.run({notHelp, "/NOPAUSE"});
        EXPECT_EQ(findLine(r.screenLines(), "Command line switches/options:"), -1) << notHelp;
    }
    ProbeRun later;
    later.run({"/NOPAUSE", "/?"});
    EXPECT_EQ(findLine(later.screenLines(), "Command line switches/options:"), -1);
}

TEST(Driver, SwitchesInAnyCaseAndPosition) {
    // The first case mixes upper and lower case and repeats /HD1, which still means drive 81h. In
    // the second, "/FILE:X" and "/HD1," do not count as switches, since a parameter must match as
    // a whole, so the drive stays 80h.
    const struct {
        std::vector<std::string> switches;
        uint8_t drive;
        const char* driveName;
        uint8_t toFile, noPause, noMotherboardCheck, noIntCheck;
    } cases[] = {
        {{"/hd1", "/file", "/Nopause", "/HD1"}, 0x81, "Hard drive 1", 1, 1, 0, 0},
        {{"/FILE:X", "/HD1,", "/NOMBCHECK", "/nointcheck"}, 0x80, "Hard drive 0", 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches[0]);
        ProbeRun r;
        r.run(c.switches);
        // These are globals that outlive a run. The second case expects 0 where the first left 1,
        // so it also shows that settings do not leak from one run into the next.
        EXPECT_EQ(targetDrive, c.drive);
        EXPECT_TRUE(targetDriveName == c.driveName);
        EXPECT_EQ(reportToFile, c.toFile);
        EXPECT_EQ(pauseDisabled, c.noPause);
        EXPECT_EQ(skipMotherboardCheck, c.noMotherboardCheck);
        EXPECT_EQ(skipIntCheck, c.noIntCheck);
    }
}

TEST(Driver, FileNoticeWaitsForAKeyEvenWithNoPause) {
    ProbeRun r;
    // The header must read 09:05:03, this start plus the 3 seconds waited. Day and month differ,
    // so swapping them would show: 2025-02-01 becomes 01/02/2025.
    r.pc.clock.setStart(*sim::parseDateTime("2025-02-01 09:05:00"));
    r.run({"/FILE", "/NOPAUSE"});
    auto lines = r.screenLines();
    // The notice, then its prompt overwritten by what follows.
    int notice = findLine(lines, "Because you used the /FILE switch, I will copy all program output");
    ASSERT_GE(notice, 0);
    EXPECT_EQ(lines[notice - 1], "") << "the wait text is overwritten from column 1";
    EXPECT_EQ(lines[notice + 1], "to a file named HDCPROBE.TXT");
    EXPECT_EQ(lines[notice + 2], "");
    EXPECT_EQ(r.pc.keyboard.keysTaken(), 1);
    // 3 s of waiting, then the header's time.
    auto report = crlfLines(r.reportFile());
    ASSERT_GE(report.size(), 6u);
    EXPECT_EQ(report[0], "");
    EXPECT_EQ(report[1], std::string(55, '*'));
    EXPECT_EQ(report[2], "*  HDCPROBE version 3.2");
    EXPECT_EQ(report[3], "*  Executed: 01/02/2025 09:05:03  (dd/mm/yyyy hh:mm:ss)");
    EXPECT_EQ(report[4], std::string(55, '*'));
    EXPECT_EQ(report[5], "");
    // The prompt and the wait text belong to the screen only; neither may reach the file.
    EXPECT_EQ(r.reportFile().find("Press a key"), std::string::npos);
    EXPECT_EQ(r.reportFile().find("Waiting"), std::string::npos);
    EXPECT_FALSE(r.pc.report.isOpen()) << "endOfRun closes the file";
}

TEST(Driver, WaitTextIsOverwrittenWithoutResidue) {
    ProbeRun r;
    r.run({"/NOPAUSE"});
    auto lines = r.screenLines();
    for (const auto& l : lines) EXPECT_EQ(l.find("Waiting 3 seconds"), std::string::npos) << l;
}

// The writer's screen/file split, driven directly.
class Writer : public ::testing::Test {
protected:
    // The run flags are globals, so whatever an earlier test left is cleared first. The simulated
    // PC is installed before the file is opened on it, and copying stays off until a test sets
    // reportToFile.
    void SetUp() override {
        clearRunFlags();
        sim::install(&run.pc);
        run.openReportFile();
    }
    ProbeRun run;
};

TEST_F(Writer, CopiesReportLinesOnlyWhileTheFileIsOn) {
    writeOutLn("screen only");
    reportToFile = 1;
    writeOut("a");
    writeRed("b");
    writeGreen("c");
    writeOutLn("");
    writeLnRed("red line");
    showProgress("Calculating ... ");
    endProgress(1);
    pauseForKey();
    writeOutLn(std::string(255, 'x').c_str());
    // The three pieces and the empty writeOutLn make one line, "abc". The line written before the
    // flag was set, the progress text and the pause leave nothing in the file.
    EXPECT_EQ(run.reportFile(), "abc\r\nred line\r\n" + std::string(255, 'x') + "\r\n");
}

TEST_F(Writer, ColoursGoBackToLightGreyAfterEveryPiece) {
    // Colour 3 holds for "pre " in columns 0 to 3, because plain output sets no colour. "FAIL"
    // takes columns 4 to 7, and from column 8 on the colour is 7, not the earlier 3.
    run.pc.console.setTextColor(3);  // whatever the console had at start
    writeOut("pre ");
    writeRed("FAIL");
    writeOutLn(" rest");
    writeGreen("OK");
    writeOutLn("");
    const sim::Screen& s = run.pc.console.screen();
    EXPECT_EQ(s.cell(0, 0).color, 3);
    EXPECT_EQ(s.cell(0, 4).color, 12);
    EXPECT_EQ(s.cell(0, 8).color, 7);
    EXPECT_EQ(s.cell(1, 0).color, 2);
    EXPECT_EQ(s.color(), 7);
}

TEST_F(Writer, PauseWaitsForOneKeyAndLeavesAnEmptyLine) {
    // Two keys are ready, so a pause that took more than one would show in the count. The second
    // pause, with pauses disabled, must leave "y" untaken.
    run.pc.keyboard.addScript("xy");
    writeOut("");
    pauseForKey();
    EXPECT_EQ(run.pc.keyboard.keysTaken(), 1);
    EXPECT_EQ(run.pc.console.screen().rowText(0), "");
    EXPECT_EQ(run.pc.console.screen().cursorColumn(), 0);
    pauseDisabled = 1;
    pauseForKey();
    EXPECT_EQ(run.pc.keyboard.keysTaken(), 1);
}

TEST_F(Writer, ProgressIsReplacedFromColumnOne) {
    // This text is 41 characters and "short" covers only 5, so the row reads "short" only if the
    // rest was blanked.
    showProgress("Checksum of that size  = Calculating ... ");
    endProgress(1);
    writeOutLn("short");
    showProgress("CRC32 of last 8 KB    = Calculating ... ");
    endProgress(0);
    // The eight trailing blanks bring this line to 40 characters, the length of the progress text
    // it replaces, so no tail can remain.
    writeOutLn("CRC32 of last 8 KB    = 19F624A8        ");
    EXPECT_EQ(run.pc.console.screen().rowText(0), "short");
    EXPECT_EQ(run.pc.console.screen().rowText(1), "CRC32 of last 8 KB    = 19F624A8");
}

TEST(DateTime, TwoDigitFieldsAndFullYear) {
    ProbeRun r;
    r.pc.clock.setStart(*sim::parseDateTime("2025-02-01 09:05:03"));
    sim::install(&r.pc);
    Text t = getDateTimeString();
    EXPECT_EQ(std::string(t.chars, t.length), "01/02/2025 09:05:03");
    r.pc.clock.setStart(*sim::parseDateTime("2025-10-05 14:03:09"));
    t = getDateTimeString();
    EXPECT_EQ(std::string(t.chars, t.length), "05/10/2025 14:03:09");
}

}  // namespace

namespace {

// Whatever was overwritten on the way (wait texts, progress texts, the
// prompt), the screen ends up showing exactly the report's lines.
TEST(Driver, ScreenShowsExactlyTheReportAfterEveryOverwrite) {
    for (const auto& switches : std::vector<std::vector<std::string>>{{"/FILE", "/NOPAUSE"}, {"/FILE"}, {"/FILE", "/HD1"}}) {
        ProbeRun r;
        r.run(switches);
        auto screen = r.screenLines();
        auto file = crlfLines(r.reportFile());
        int heading = findLine(screen, "| Part 1 of 5 - Motherboard class                  |");
        // The row above the heading is read too, so the heading may not be the first row.
        ASSERT_GE(heading, 1);
        std::vector<std::string> shown(screen.begin() + heading - 1, screen.end());
        // Skips the six header lines, indexes 0 to 5, that only the file has.
        std::vector<std::string> written(file.begin() + 6, file.end());
        // A screen row does not show trailing blanks.
        for (auto& line : written) line.erase(line.find_last_not_of(' ') + 1);
        // The screen's last line is the one the cursor rests on after the run.
        ASSERT_EQ(shown.back(), "");
        shown.pop_back();
        EXPECT_EQ(shown, written) << switches.size();
    }
}

}  // namespace

// A person at a pause may end the run (Ctrl-C) or switch off: once the
// prompt shows, the file on the disk is committed and ends with the last
// line shown, then at most 1Ah padding to the end of its sector.
TEST(Driver, AtEveryPauseTheFileOnDiskEndsWithTheLastLineShown) {
    std::string dir = testing_support::makeTempDir();
    sim::Pc pc(testing_support::defaultMachine());
    std::string out;
    pc.clock.setFast(true);
    pc.console.setOutputString(&out);
    pc.report.setDirectory(dir);
    // The pipe stands in for the person's keyboard: the wait handler writes a key into one end and
    // the keyboard reads it from the other.
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    pc.keyboard.useHostInput(keys[0]);
    std::vector<std::pair<std::string, std::string>> pauses;  // the file's last line, the screen's
    pc.keyboard.setWaitHandlers(
        [&] {
            std::string bytes = readFile(dir + "/HDCPROBE.TXT");
            // If there is no text at all, find_last_not_of gives npos, and adding 1 wraps it to 0,
            // so end is 0 for an empty file.
            size_t end = bytes.find_last_not_of('\x1A') + 1;
            // Rounds up to whole 512-byte sectors: 1000 bytes of text need a file of 1024, exactly
            // 512 stay 512, and 0 stays 0.
            EXPECT_EQ(bytes.size(), (end + 511) / 512 * 512);
            auto file = crlfLines(bytes.substr(0, end));
            auto screen = pc.console.screen().transcript();
            if (pc.report.created()) {
                // The last screen row holds the prompt, so the last line shown is the one before
                // it.
                pauses.push_back({file.empty() ? "(empty)" : file.back(), screen[screen.size() - 2]});
                const auto& commits = pc.report.commits();
                EXPECT_EQ(commits.empty() ? 0 : commits.back(), bytes.size());
            }
            // The key is sent only after the checks, so the program cannot move on and write more
            // while the file is being read.
            ASSERT_EQ(write(keys[1], "x", 1), 1);
        },
        [] {});
    pc.setDosSwitches({"/FILE"});
    sim::install(&pc);
    EXPECT_EQ(probeMain(), 0);
    // The PC is a local object, so it is uninstalled before it goes out of scope.
    sim::install(nullptr);
    close(keys[0]);
    close(keys[1]);
    // Without this, a run that never paused would pass the loop below with nothing compared.
    ASSERT_GE(pauses.size(), 2u);
    for (const auto& p : pauses) EXPECT_EQ(p.first, p.second);
}
