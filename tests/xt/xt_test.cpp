// HDCPROBE.EXE on MAME's IBM 5160 (scripts/xt.sh): real BIOS and option
// ROM code, MAME's 8088, FreeDOS or MS-DOS 2.00 from the boot floppy. What
// its screen, colours and HDCPROBE.TXT show must be what the host program
// shows for a profile of the same machine (xt/machines/), line for line,
// except the report file's date line: DOS on an XT without a clock dates
// the run 01/01/1980 or from what the BIOS answers, the host from its own
// clock.
//
// Skipped when MAME, mtools or the DOS build are missing (scripts/xt.sh
// exits 3), unless HDCPROBE_REQUIRE_MAME is set.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

#include "sim/cp437.h"
#include "tests/support.h"

namespace {

const std::string kSource = HDCPROBE_SOURCE_DIR;
// GLaBIOS and the XTIDE Universal BIOS at C8000h, the one card.
const std::vector<std::string> kGlabiosXtide = {"--bios", kSource + "/xt/roms/GLABIOS_0.2.6_8X.ROM", "--card", "xtide"};

using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::splitLines;

std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A line of the screen: each cell's glyph (UTF-8) and colour.
struct Cell {
    std::string glyph;
    int colour;
};
using Line = std::vector<Cell>;

std::string textOf(const Line& line) {
    std::string s;
    for (const Cell& c : line) s += c.glyph;
    return rtrim(s);
}

// Rows of 160 bytes: character and attribute of each of 80 cells.
std::vector<Line> readCells(const std::string& path) {
    std::string bytes = readFile(path);
    std::vector<Line> lines;
    for (size_t row = 0; (row + 1) * 160 <= bytes.size(); ++row) {
        Line line;
        for (size_t col = 0; col < 80; ++col)
            line.push_back({sim::cp437Glyph(static_cast<uint8_t>(bytes[row * 160 + col * 2])),
                            static_cast<uint8_t>(bytes[row * 160 + col * 2 + 1])});
        lines.push_back(line);
    }
    return lines;
}

// The host's --color always output: one SGR sequence per change.
std::vector<Line> readColoured(const std::string& text) {
    static const int ansi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    std::vector<Line> lines;
    for (const std::string& raw : splitLines(text)) {
        Line line;
        int colour = 7;
        for (size_t i = 0; i < raw.size();) {
            if (raw[i] == '\x1b') {
                size_t m = raw.find('m', i);
                int code = std::atoi(raw.substr(i + 2, m - i - 2).c_str());
                colour = code == 39 || code == 0 ? 7 : colour;
                for (int c = 0; c < 16; ++c)
                    if (ansi[c] == code) colour = c;
                i = m + 1;
                continue;
            }
            size_t n = 1;
            auto lead = static_cast<uint8_t>(raw[i]);
            if (lead >= 0xF0)
                n = 4;
            else if (lead >= 0xE0)
                n = 3;
            else if (lead >= 0xC0)
                n = 2;
            line.push_back({raw.substr(i, n), colour});
            i += n;
        }
        lines.push_back(line);
    }
    return lines;
}

// The report file without its date line.
std::vector<std::string> reportLines(const std::string& file) {
    std::vector<std::string> lines;
    for (const std::string& l : testing_support::crlfLines(file))
        if (l.rfind("*  Executed: ", 0) != 0) lines.push_back(l);
    return lines;
}

bool mameRequired() {
    const char* require = std::getenv("HDCPROBE_REQUIRE_MAME");
    return require != nullptr && require[0] != 0;
}

struct XtRun {
    std::string out;  // scripts/xt.sh's folder
    std::string printed, errors;
    double wallSeconds = 0;
};

class EmulatedXt : public ::testing::Test {
protected:
    void TearDown() override {
        if (dir_.empty()) return;
        if (HasFailure())
            std::fprintf(stderr, "scripts/xt.sh's files kept in %s\n", dir_.c_str());
        else
            std::system(("rm -rf " + shellQuote(dir_)).c_str());
    }

    // Runs scripts/xt.sh with these arguments; skips the test when a tool
    // or the DOS build is missing, unless they are required. EXPECTED is
    // the exit status the run must end with.
    void runXt(const std::string& name, const std::vector<std::string>& args, XtRun& run,
               const std::string& environment = "", int expected = 0) {
        dir_ = testing_support::makeTempDir();
        run.out = dir_ + "/xt";
        std::string command = "cd " + shellQuote(dir_) + " && XT_WALL=240 " + environment + " "
                              + shellQuote(kSource + "/scripts/xt.sh") + " --out xt";
        for (const std::string& a : args) command += " " + shellQuote(a);
        command += " > printed.txt 2> errors.txt";
        auto start = std::chrono::steady_clock::now();
        int status = std::system(command.c_str());
        run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.printed = readFile(dir_ + "/printed.txt");
        std::string errors = run.errors = readFile(dir_ + "/errors.txt");
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 3) {
            if (mameRequired()) FAIL() << "HDCPROBE_REQUIRE_MAME is set: " << errors;
            GTEST_SKIP() << errors;
        }
        ASSERT_EQ(code, expected) << errors << run.printed;
        // In the test's output for every run: what MAME costs.
        std::string times = readFile(run.out + "/times.txt");
        std::printf("XT on MAME: %.1f s of wall time, %s\n%s", run.wallSeconds, name.c_str(), times.c_str());
        // The boot time the packages' README gives holds every run's.
        std::smatch started, said;
        const std::string readme = readFile(kSource + "/dos/README.TXT");
        if (std::regex_search(times, started, std::regex("it started ([0-9.]+) s after power-on"))) {
            ASSERT_TRUE(std::regex_search(readme, said,
                                          std::regex("Booting the floppy takes\\s+([0-9.]+)\\s+to\\s+([0-9.]+)\\s+s")));
            const double at = std::stod(started[1]);
            EXPECT_TRUE(std::stod(said[1]) <= at && at <= std::stod(said[2]))
                << "dos/README.TXT: booting takes " << said[1] << " to " << said[2] << " s; this run started " << at
                << " s after power-on";
        }
    }

    // The host program on the profile (and options), /FILE /NOPAUSE or the
    // given switches, one key in its input; without and with colours.
    static void runHost(const std::vector<std::string>& options, const std::vector<std::string>& switches,
                        testing_support::ProgramResult& plain, testing_support::ProgramResult& coloured) {
        std::vector<std::string> args = options;
        args.push_back("--fast");
        std::vector<std::string> colourArgs = args;
        colourArgs.insert(colourArgs.end(), {"--color", "always"});
        args.insert(args.end(), switches.begin(), switches.end());
        colourArgs.insert(colourArgs.end(), switches.begin(), switches.end());
        plain = testing_support::runProgram(args, "x");
        coloured = testing_support::runProgram(colourArgs, "x");
        ASSERT_EQ(plain.status, 0) << plain.err;
    }

    // The screen's lines, their colours and the report file against the
    // host's, line for line.
    static void expectHostsReport(const XtRun& xt, const testing_support::ProgramResult& plain,
                                  const testing_support::ProgramResult& coloured) {
        std::vector<std::string> mame = splitLines(readFile(xt.out + "/screen.txt"));
        std::vector<std::string> host = splitLines(plain.out);
        for (std::string& l : host) l = rtrim(l);
        ASSERT_FALSE(mame.empty()) << xt.printed;
        EXPECT_EQ(mame, host);

        std::vector<Line> mameCells = readCells(xt.out + "/program.cells");
        std::vector<Line> hostCells = readColoured(coloured.out);
        ASSERT_EQ(mameCells.size(), hostCells.size());
        for (size_t row = 0; row < hostCells.size(); ++row)
            for (size_t col = 0; col < hostCells[row].size() && col < 80; ++col) {
                const Cell &m = mameCells[row][col], &h = hostCells[row][col];
                EXPECT_EQ(m.colour, h.colour)
                    << "line " << row + 1 << " column " << col + 1 << ": " << textOf(hostCells[row]);
            }

        if (plain.reportFileExists) {
            std::string file = readFile(xt.out + "/HDCPROBE.TXT");
            ASSERT_FALSE(file.empty()) << "no HDCPROBE.TXT on the floppy";
            EXPECT_EQ(reportLines(file), reportLines(plain.reportFile));
        }
    }

    // Switched off (XT_STOP): the floppy's HDCPROBE.TXT is a beginning of
    // the host's report, byte for byte but the date line, followed at most
    // by 1Ah padding to the end of its sector. It holds at least the host's
    // report through the line that holds KEPT and the LINES after it (KEPT
    // empty: it may hold nothing, or not be there at all).
    void expectBeginningOfReport(const std::string& stop, const std::vector<std::string>& args, const std::string& profile,
                                 const std::string& kept, int lines = 0) {
        XtRun xt;
        ASSERT_NO_FATAL_FAILURE(runXt("switched off at " + stop, args, xt, "XT_STOP=" + stop));
        if (IsSkipped()) return;
        testing_support::ProgramResult plain, coloured;
        ASSERT_NO_FATAL_FAILURE(runHost({"--machine", profile}, {"/FILE", "/NOPAUSE"}, plain, coloured));
        expectStoppedRun(xt, plain, "switched off at " + stop + ", as XT_STOP asked", lastLine(xt.printed));
        std::string file = readFile(xt.out + "/HDCPROBE.TXT");
        size_t report = file.find_last_not_of('\x1A') + 1;
        if (file.find_first_not_of('\x1A') == std::string::npos) report = 0;
        EXPECT_LE(file.size(), (report + 511) / 512 * 512) << "more than a sector's padding: " << file.size();
        std::string host = withoutDate(plain.reportFile), beginning = withoutDate(file.substr(0, report));
        EXPECT_EQ(beginning, host.substr(0, beginning.size())) << "HDCPROBE.TXT on the floppy:\n" << file;
        if (kept.empty()) return;
        size_t through = host.find(kept);
        ASSERT_NE(through, std::string::npos) << kept;
        for (int line = 0; line <= lines; ++line) through = host.find("\r\n", through) + 2;
        EXPECT_GE(beginning.size(), through) << "lost the report through '" << kept << "': HDCPROBE.TXT on the floppy:\n"
                                             << file;
    }

    // A run stopped before the program's end: its lines as they stood, the
    // host's but for the last, which may be half drawn; its times up to the
    // stop; and SAID, the last line printed, says WHY and where the last
    // screen is.
    static void expectStoppedRun(const XtRun& xt, const testing_support::ProgramResult& plain, const std::string& why,
                                 const std::string& said) {
        std::vector<std::string> mame = splitLines(readFile(xt.out + "/screen.txt"));
        std::vector<std::string> host = splitLines(plain.out);
        ASSERT_FALSE(mame.empty()) << xt.printed;
        ASSERT_LE(mame.size(), host.size());
        for (size_t i = 0; i + 1 < mame.size(); ++i) EXPECT_EQ(mame[i], rtrim(host[i])) << "line " << i + 1;
        EXPECT_NE(xt.printed.find(mame.back() + "\n"), std::string::npos) << xt.printed;
        std::string times = readFile(xt.out + "/times.txt");
        EXPECT_NE(times.find("  (until the XT was stopped)\n"), std::string::npos) << times;
        EXPECT_EQ(said.rfind(why + "; the last screen is in " + xt.out + "/final.txt", 0), 0u) << said;
    }

    static std::string lastLine(const std::string& text) {
        std::vector<std::string> lines = splitLines(text);
        return lines.empty() ? "" : lines.back();
    }

    static std::string withoutDate(std::string file) {
        size_t at = file.find("*  Executed: ");
        if (at != std::string::npos) file.erase(at, file.find("\r\n", at) + 2 - at);
        return file;
    }

    std::string dir_;
};

// A dead controller's INT 13h call may never return, and the person then
// switches off: DOS never closes the file, yet the floppy holds sections 1
// to 4 and section 5's heading, committed before its first call (about
// 0.7 s after the heading shows), with its padding. Switched off during
// section 3, nothing need be kept, but what is kept is the report's
// beginning.
TEST_F(EmulatedXt, SwitchedOffOneSecondIntoSection5TheFileHoldsSections1To4AndItsHeading) {
    expectBeginningOfReport("part5+1",
                            {"--bios", kSource + "/xt/roms/pcxtbios-3.1.bin", "--card", "rom", "--option-rom",
                             kSource + "/xt/roms/standin-25920437.bin", "--card", "xtide", "--rom-at", "D000"},
                            kSource + "/xt/machines/turbo-xt-d000.toml", "| Part 5 of 5", 1);
}

TEST_F(EmulatedXt, SwitchedOffDuringSection3TheFileHoldsABeginningOfTheReport) {
    expectBeginningOfReport("part3+0.1", kGlabiosXtide, kSource + "/xt/machines/glabios-xtide.toml", "");
}

// GLaBIOS and the XTIDE Universal BIOS at C8000h: the report names the IDE
// BIOS and stops in section 3.
TEST_F(EmulatedXt, GlabiosAndXtideAtC8000ShowTheHostsReportUpToSection3) {
    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(runXt("GLaBIOS, XTIDE Universal BIOS at C8000h, /FILE /NOPAUSE", kGlabiosXtide, xt));
    if (IsSkipped()) return;
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(
        runHost({"--machine", kSource + "/xt/machines/glabios-xtide.toml"}, {"/FILE", "/NOPAUSE"}, plain, coloured));
    expectHostsReport(xt, plain, coloured);
    std::string screen = readFile(xt.out + "/screen.txt");
    EXPECT_NE(screen.find(" PROBLEM - The XTIDE Universal BIOS (XUB) is not supported."), std::string::npos);
    EXPECT_EQ(screen.find("Part 4 of 5"), std::string::npos);
}

// The 720 KB floppy in a 3.5" double-density drive, the report file made
// to go past the first 40 cylinders (only its last 8 KB left free): the
// host's report, on the screen and in HDCPROBE.TXT, and a drive that
// steps 80 tracks.
TEST_F(EmulatedXt, The720KbFloppyBootsInA35InchDrive) {
    XtRun xt;
    std::vector<std::string> args = kGlabiosXtide;
    args.insert(args.end(), {"--floppy-size", "720", "--floppy-free", "8192"});
    ASSERT_NO_FATAL_FAILURE(runXt("GLaBIOS, XTIDE Universal BIOS at C8000h, 720 KB floppy, /FILE /NOPAUSE", args, xt));
    if (IsSkipped()) return;
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(
        runHost({"--machine", kSource + "/xt/machines/glabios-xtide.toml"}, {"/FILE", "/NOPAUSE"}, plain, coloured));
    expectHostsReport(xt, plain, coloured);
    // floppy.txt: time, function, sector count, CX (cylinder, sector), DX
    int highest = -1;
    std::istringstream calls(readFile(xt.out + "/floppy.txt"));
    for (std::string t, function, count, cx, dx; calls >> t >> function >> count >> cx >> dx;)
        if (function == "03") highest = std::max(highest, std::stoi(cx.substr(0, 2), nullptr, 16));
    EXPECT_GE(highest, 40) << "no write past cylinder 39:\n" << readFile(xt.out + "/floppy.txt");
}

// The same runs on either DOS of the boot floppy (scripts/xt.sh --dos):
// FreeDOS, and MS-DOS 2.00, whose critical errors have no Fail answer and
// whose writes that do not fit write nothing.
class OnEachDos : public EmulatedXt, public ::testing::WithParamInterface<const char*> {
protected:
    std::vector<std::string> onDos(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--dos", GetParam()});
        return args;
    }

    static std::vector<std::string> turboXt() {
        return {"--bios",       kSource + "/xt/roms/pcxtbios-3.1.bin",
                "--card",       "rom",
                "--option-rom", kSource + "/xt/roms/standin-25920437.bin",
                "--card",       "xtide",
                "--rom-at",     "D000"};
    }

    // The lines of a run that failed on its report file: the host's
    // complete run's up to its one line of failure, the last, with at most
    // a wait's passing line before it.
    static void expectOneLineAtTheEnd(std::vector<std::string> mame, const std::string& profile, const std::string& line) {
        testing_support::ProgramResult plain, coloured;
        ASSERT_NO_FATAL_FAILURE(runHost({"--machine", profile}, {"/FILE", "/NOPAUSE"}, plain, coloured));
        std::vector<std::string> host = splitLines(plain.out);
        ASSERT_FALSE(mame.empty());
        EXPECT_EQ(mame.back(), line);
        mame.pop_back();
        if (!mame.empty() && mame.back().rfind("Waiting ", 0) == 0) mame.pop_back();
        ASSERT_LE(mame.size(), host.size());
        for (size_t i = 0; i < mame.size(); ++i) EXPECT_EQ(mame[i], rtrim(host[i])) << "line " << i + 1;
    }

    // A run that fails on its report file and ends the batch file there;
    // DOS never asked a question.
    static void expectEndsWithOneLine(const XtRun& xt, const std::string& profile, const std::string& line) {
        expectOneLineAtTheEnd(splitLines(readFile(xt.out + "/screen.txt")), profile, line);
        EXPECT_EQ(xt.errors,
                  "xt.sh: HDCPROBE ended with an exit code of 1 or more; its own line on the XT's screen says why\n");
        std::string final = readFile(xt.out + "/final.txt");
        EXPECT_EQ(final.find("Abort, Retry"), std::string::npos) << final;
        EXPECT_EQ(final.find(line), final.rfind(line)) << final;
        EXPECT_NE(final.find("XTH-END ERRORLEVEL 1"), std::string::npos) << final;
    }
};

// The Turbo XT BIOS, a catalogued controller ROM's stand-in at C8000h and
// the XTIDE Universal BIOS at D0000h driving the disk: sections 4 and 5 on
// real ROM code. The profile says what that machine does: INT 0Dh at the
// BIOS's default handler, no diagnostics functions; neither DOS hooks it.
// It is what scripts/xt.sh boots when given no ROM or card.
TEST_P(OnEachDos, TurboXtWithXtideAtD000ShowsTheHostsSections4And5) {
    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(
        runXt(std::string(GetParam())
                  + ", Turbo XT BIOS, stand-in ROM at C8000h, XTIDE Universal BIOS at D0000h, /FILE /NOPAUSE",
              onDos({}), xt));
    if (IsSkipped()) return;
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(
        runHost({"--machine", kSource + "/xt/machines/turbo-xt-d000.toml"}, {"/FILE", "/NOPAUSE"}, plain, coloured));
    expectHostsReport(xt, plain, coloured);
    std::string screen = readFile(xt.out + "/screen.txt");
    EXPECT_NE(screen.find("Int 0Dh vector points to  = FFF23    (F000:FF23)"), std::string::npos);
    EXPECT_NE(screen.find("Hard drive 0 - Read first sector on cyl 0 = Successful"), std::string::npos);
}

// A boot floppy kept write-protected: the report file cannot be made, the
// run says so in one line and ends with the exit code for that, and the
// floppy's batch file says in one line that the report is on the screen
// only and runs it again without /FILE; on DOS 2 as on later DOS. The
// limit is short: a DOS waiting at its prompt would wait for ever.
TEST_P(OnEachDos, OnAWriteProtectedFloppyTheReportIsOnTheScreenOnly) {
    XtRun xt;
    std::vector<std::string> args = kGlabiosXtide;
    args.push_back("--write-protect");
    ASSERT_NO_FATAL_FAILURE(runXt(std::string(GetParam()) + ", GLaBIOS, write-protected floppy, /FILE /NOPAUSE", onDos(args),
                                  xt, "XT_SECONDS=120"));
    if (IsSkipped()) return;
    const std::string profile = kSource + "/xt/machines/glabios-xtide.toml";
    std::vector<std::string> mame = splitLines(readFile(xt.out + "/screen.txt"));
    auto said = std::find(mame.begin(), mame.end(),
                          "No HDCPROBE.TXT on this floppy: the report will be on the screen only.");
    ASSERT_NE(said, mame.end()) << xt.printed;
    expectOneLineAtTheEnd(std::vector<std::string>(mame.begin(), said), profile,
                          "HDCPROBE: cannot create HDCPROBE.TXT: write-protected disk");
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(runHost({"--machine", profile}, {"/NOPAUSE"}, plain, coloured));
    std::vector<std::string> host = splitLines(plain.out);
    for (std::string& l : host) l = rtrim(l);
    EXPECT_EQ(std::vector<std::string>(said + 1, mame.end()), host);
    std::string final = readFile(xt.out + "/final.txt");
    EXPECT_EQ(final.find("Abort, Retry"), std::string::npos) << final;
    EXPECT_NE(readFile(xt.out + "/times.txt").find("(the last of 2 runs:"), std::string::npos);
    EXPECT_FALSE(std::ifstream(xt.out + "/HDCPROBE.TXT").good()) << "a report file on a write-protected floppy";
}

// 2 KB free on the floppy, less than the report: the file holds the
// report's first 2048 bytes (the date line aside, the host's), its own
// bytes to the end, not DOS's 1Ah padding of a sector.
TEST_P(OnEachDos, OnAFullFloppyTheFileKeepsWhatFitted) {
    XtRun xt;
    std::vector<std::string> args = turboXt();
    args.insert(args.end(), {"--floppy-free", "2048"});
    ASSERT_NO_FATAL_FAILURE(
        runXt(std::string(GetParam()) + ", Turbo XT BIOS, XUB at D0000h, 2 KB free on the floppy, /FILE /NOPAUSE",
              onDos(args), xt, "", 1));
    if (IsSkipped()) return;
    const std::string profile = kSource + "/xt/machines/turbo-xt-d000.toml";
    expectEndsWithOneLine(xt, profile, "HDCPROBE: cannot write HDCPROBE.TXT: disk full");
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(runHost({"--machine", profile}, {"/FILE", "/NOPAUSE"}, plain, coloured));
    std::string file = readFile(xt.out + "/HDCPROBE.TXT");
    ASSERT_GT(plain.reportFile.size(), 2048u) << "the report should not fit";
    EXPECT_EQ(file.size(), 2048u);
    EXPECT_EQ(file.find('\x1A'), std::string::npos) << "1Ah in HDCPROBE.TXT at " << file.find('\x1A');
    std::string host = withoutDate(plain.reportFile), beginning = withoutDate(file);
    EXPECT_EQ(beginning, host.substr(0, beginning.size())) << "HDCPROBE.TXT on the floppy:\n" << file;
}

INSTANTIATE_TEST_SUITE_P(Dos, OnEachDos, ::testing::Values("freedos", "msdos2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// HDCPROBE.EXE where a person may keep it: renamed, alone on the floppy in
// drive B:, in a folder on PATH, in the current folder below the root (its
// report then there). The first part finds its own file by how DOS started
// it: the copy run here has the name its search falls back on changed, so
// each run holds the path after the environment (FreeDOS) or the one
// COMMAND.COM passed to EXEC (MS-DOS 2.00), and the stamp of a renamed copy.
class StartedFrom : public EmulatedXt, public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(StartedFrom, ThePlaceGivesTheHostsReport) {
    const std::string dos = std::get<0>(GetParam()), place = std::get<1>(GetParam());
    std::string built = readFile(kSource + "/build-dos/HDCPROBE.EXE");
    if (built.empty()) {
        if (mameRequired()) FAIL() << "HDCPROBE_REQUIRE_MAME is set: no build-dos/HDCPROBE.EXE";
        GTEST_SKIP() << "no build-dos/HDCPROBE.EXE";
    }
    // DOS loads the first part only: the name lies in it, once.
    size_t loaded = (static_cast<uint8_t>(built[4]) | static_cast<uint8_t>(built[5]) << 8) * 512u;
    const std::string name("HDCPROBE.EXE\0", 13);
    size_t at = built.find(name);
    ASSERT_LT(at, loaded);
    ASSERT_EQ(built.find(name, at + 1), std::string::npos);
    built.replace(at, name.size(), std::string("NOSUCHNM.EXE\0", 13));
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/HDCPROBE.EXE", std::vector<uint8_t>(built.begin(), built.end()));

    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(runXt(dos + ", started " + place + ", /FILE /NOPAUSE",
                                  {"--dos", dos, "--program", dir + "/HDCPROBE.EXE", "--place", place}, xt));
    std::system(("rm -rf " + shellQuote(dir)).c_str());
    if (IsSkipped()) return;
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(
        runHost({"--machine", kSource + "/xt/machines/turbo-xt-d000.toml"}, {"/FILE", "/NOPAUSE"}, plain, coloured));
    expectHostsReport(xt, plain, coloured);
}

INSTANTIATE_TEST_SUITE_P(Places, StartedFrom,
                         ::testing::Combine(::testing::Values("freedos", "msdos2"),
                                            ::testing::Values("renamed", "drive-b", "path", "subdir")),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
                             std::string n = std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// A 128 KB flash image, as hdcprobe --bios takes it: MAME's BIOS area,
// F0000h-FFFFFh, gets its last 64 KB, here ending in the Turbo XT BIOS, and
// one line says that its first 64 KB, which the host maps from E0000h, are
// left out.
TEST_F(EmulatedXt, ABiosImageOf128KbGivesTheBiosAreaItsLast64Kb) {
    std::string turbo = readFile(kSource + "/xt/roms/pcxtbios-3.1.bin");
    std::vector<uint8_t> flash(0x20000 - turbo.size(), 0xFF);
    flash[0] = 0x12;
    flash.insert(flash.end(), turbo.begin(), turbo.end());
    const std::string folder = testing_support::makeTempDir(), image = folder + "/flash.bin";
    testing_support::writeFile(image, flash);
    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(
        runXt("Turbo XT BIOS in a 128 KB image, the default cards, /NOPAUSE", {"--bios", image, "--", "/NOPAUSE"}, xt));
    if (IsSkipped()) return;
    EXPECT_EQ(xt.errors, "xt.sh: note: --bios " + image
                             + ": 131072 bytes; the XT's BIOS area F0000h-FFFFFh takes its last 64 KB, and its first "
                               "65536 bytes (E0000h up, where hdcprobe --bios maps them) are left out: code there "
                               "does not run\n");
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(
        runHost({"--machine", kSource + "/xt/machines/turbo-xt-d000.toml", "--bios", image}, {"/NOPAUSE"}, plain, coloured));
    expectHostsReport(xt, plain, coloured);
    EXPECT_NE(readFile(xt.out + "/screen.txt").find("Part 5 of 5"), std::string::npos);
    std::system(("rm -rf " + shellQuote(folder)).c_str());
}

// A run that ends in a light-red block (the Turbo XT BIOS this time, no
// report file): past the report's own characters every cell is a light
// grey blank, and what DOS writes after it (the batch file's echo, the
// prompt) is light grey, the colour the screen had before the run.
TEST_F(EmulatedXt, AfterTheRunTheScreenAndThePromptAreLightGrey) {
    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(runXt("Turbo XT BIOS, XTIDE Universal BIOS at C8000h, /NOPAUSE",
                                  {"--bios", kSource + "/xt/roms/pcxtbios-3.1.bin", "--card", "xtide", "--", "/NOPAUSE"},
                                  xt));
    if (IsSkipped()) return;
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(
        runHost({"--machine", kSource + "/xt/machines/glabios-xtide.toml", "--bios", kSource + "/xt/roms/pcxtbios-3.1.bin"},
                {"/NOPAUSE"}, plain, coloured));
    expectHostsReport(xt, plain, coloured);

    std::vector<Line> program = readCells(xt.out + "/program.cells");
    std::vector<Line> host = readColoured(coloured.out);
    ASSERT_EQ(program.size(), host.size());
    int red = 0;
    for (size_t row = 0; row < program.size(); ++row)
        for (size_t col = 0; col < 80; ++col) {
            const Cell& m = program[row][col];
            if (col < host[row].size()) {
                red += m.colour == 0x0C ? 1 : 0;
                continue;
            }
            EXPECT_TRUE(m.glyph == " " && m.colour == 7)
                << "line " << row + 1 << " column " << col + 1 << ": '" << m.glyph << "' in " << m.colour;
        }
    EXPECT_GT(red, 0) << "the run should end in a light-red block";

    // Everything from where the program left the cursor: DOS's.
    std::vector<Line> after = readCells(xt.out + "/after.cells");
    bool prompt = false;
    for (size_t row = 0; row < after.size(); ++row) {
        prompt = prompt || textOf(after[row]) == "A:\\>";
        for (size_t col = 0; col < 80; ++col)
            EXPECT_EQ(after[row][col].colour, 7)
                << "line " << row + 1 << " after the run, column " << col + 1 << ": " << textOf(after[row]);
    }
    EXPECT_TRUE(prompt) << "no DOS prompt after the run";
}

// The fault card (scripts/xt.sh --card fault): the Turbo XT BIOS, the
// stand-in at C8000h and the card's two blank drives, healthy while DOS
// boots. With the same faults the host program on the card's profile shows
// the same report, line for line and colour for colour: the card answers as
// the host's disk BIOS does.
struct FaultCase {
    const char* name;
    std::vector<std::string> faults;  // --fail options, the same for both
    std::vector<std::string> switches;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultCardXt : public EmulatedXt {
protected:
    static std::vector<std::string> xtArgs(const std::vector<std::string>& faults,
                                           const std::vector<std::string>& switches) {
        std::vector<std::string> args = {"--bios", kSource + "/xt/roms/pcxtbios-3.1.bin", "--card", "fault"};
        args.insert(args.end(), faults.begin(), faults.end());
        args.push_back("--");
        args.insert(args.end(), switches.begin(), switches.end());
        return args;
    }
    static std::string profile() { return kSource + "/xt/machines/turbo-xt-fault.toml"; }
};

class FaultCard : public FaultCardXt, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultCard, ShowsTheHostsReportForTheSameFaults) {
    const FaultCase& c = GetParam();
    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(runXt(std::string("fault card, ") + c.name, xtArgs(c.faults, c.switches), xt));
    if (IsSkipped()) return;
    std::vector<std::string> options = {"--machine", profile()};
    options.insert(options.end(), c.faults.begin(), c.faults.end());
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(runHost(options, c.switches, plain, coloured));
    expectHostsReport(xt, plain, coloured);
    std::string screen = readFile(xt.out + "/screen.txt");
    EXPECT_NE(screen.find(c.faults.empty() ? "Read first sector on cyl 0 = Successful" : "Error code descriptions:"),
              std::string::npos)
        << screen;
}

const std::vector<std::string> kFileNoPause = {"/FILE", "/NOPAUSE"};

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultCard,
    ::testing::Values(FaultCase{"none", {}, kFileNoPause}, FaultCase{"reset_05", {"--fail", "00=05"}, kFileNoPause},
                      FaultCase{"ready_80", {"--fail", "10=80"}, kFileNoPause},
                      FaultCase{"seek_cylinder_5_40", {"--fail", "0C@5=40"}, kFileNoPause},
                      FaultCase{"read_cylinder_0_10", {"--fail", "02@0=10"}, kFileNoPause},
                      FaultCase{"ram_test_20", {"--fail", "12=20"}, kFileNoPause},
                      // the first that matches counts: cylinder 0's read 10h, cylinder 5's 11h
                      FaultCase{"two_reads_first_counts", {"--fail", "02@0=10", "--fail", "02=11"}, kFileNoPause},
                      FaultCase{"self_test_and_seek", {"--fail", "14=FF", "--fail", "0C=40"}, kFileNoPause},
                      FaultCase{"hd1_recalibrate_40", {"--fail", "11=40"}, {"/FILE", "/NOPAUSE", "/HD1"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Where the report takes the BIOS for IBM's 5160 (the Turbo XT BIOS given
// that BIOS's CRC-32, whose INT 0Dh at power-on is IBM's F000:FF23) and the
// vector stays: the fault card on IRQ 2 or polled, its ROM alone at C8000h
// as a catalogued ROM that does the same, goes on to section 5 on the
// card's own code; a catalogued IRQ 5 controller's stand-in, which sets no
// vector, still stops the run. The host runs the card's ROM as xt.sh built it.
struct HookCase {
    const char* name;
    std::vector<std::string> args;  // xt.sh's cards and faults
    const char* profile;
    std::vector<std::string> faults;  // --fail options, the same for both
    const char* expected;             // a line of the screen
    bool toSection5;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class FaultCardHook : public FaultCardXt, public ::testing::WithParamInterface<HookCase> {};

TEST_P(FaultCardHook, ShowsTheHostsReportPastThePowerOnVector) {
    const HookCase& c = GetParam();
    std::vector<std::string> args = {"--bios", kSource + "/xt/roms/pcxtbios-3.1-crc-2FE57EA0.bin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(runXt(std::string("IBM 5160's CRC-32, ") + c.name, args, xt));
    if (IsSkipped()) return;
    std::vector<std::string> options = {"--machine", kSource + "/xt/machines/" + c.profile};
    if (c.args[1] == "fault") options.insert(options.end(), {"--option-rom", xt.out + "/faultcard.rom"});
    options.insert(options.end(), c.faults.begin(), c.faults.end());
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(runHost(options, kFileNoPause, plain, coloured));
    expectHostsReport(xt, plain, coloured);
    std::string screen = readFile(xt.out + "/screen.txt");
    EXPECT_NE(screen.find("CRC32 indicates       = IBM revision 05/09/86"), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string("\n") + c.expected + "\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Part 5 of 5") != std::string::npos, c.toSection5) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, FaultCardHook,
    ::testing::Values(HookCase{"irq2",
                               {"--card", "fault", "--hook", "0A"},
                               "ibm5160-crc-irq2-fault.toml",
                               {},
                               "INFO - The controller uses IRQ 2 (interrupt 0Ah), not IRQ 5.",
                               true},
                      HookCase{"irq2_read_cylinder_5_10",
                               {"--card", "fault", "--hook", "0A"},
                               "ibm5160-crc-irq2-fault.toml",
                               {"--fail", "02@5=10"},
                               "Hard drive 0 - Read first sector on cyl 5 = FAIL [error=10h] (via function 02h)",
                               true},
                      HookCase{"polls",
                               {"--card", "fault", "--hook", "none"},
                               "ibm5160-crc-polls-fault.toml",
                               {},
                               "INFO - This controller's BIOS uses no IRQ: it polls the controller.",
                               true},
                      HookCase{"irq5_vector_left",
                               {"--card", "rom", "--option-rom", kSource + "/xt/roms/standin-25920437.bin"},
                               "ibm5160-crc-vector-left.toml",
                               {},
                               " PROBLEM - IBM 5160 BIOS, and interrupt 0Dh vector points to F000:FF23",
                               false}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

// A call that never returns, the XT switched off 20 s after its step's
// label shows (the run fails if the program ends first): HDCPROBE.TXT is a
// beginning of the complete run's (the host's, as the case without faults
// shows), and holds every step before, or with a hang in step 1 sections 1
// to 4 and section 5's heading.
struct HangCase {
    const char* name;
    const char* hang;
    const char* stop;
    const char* kept;
    int lines;
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

class FaultCardHang : public FaultCardXt, public ::testing::WithParamInterface<HangCase> {};

TEST_P(FaultCardHang, TheFileKeepsEveryStepBefore) {
    const HangCase& c = GetParam();
    expectBeginningOfReport(c.stop, xtArgs({"--hang", c.hang}, kFileNoPause), profile(), c.kept, c.lines);
}

// A call that never returns, and nobody to switch the XT off: the run ends
// at the emulated limit, with the lines as they stood (section 5's first
// label the last), the times up to then, and a last line that says so.
TEST_F(FaultCardXt, AHangEndsAtTheLimitWithTheLinesAsTheyStood) {
    XtRun xt;
    ASSERT_NO_FATAL_FAILURE(
        runXt("fault card, the reset hangs, no XT_STOP", xtArgs({"--hang", "00"}, kFileNoPause), xt, "XT_SECONDS=80", 1));
    if (IsSkipped()) return;
    testing_support::ProgramResult plain, coloured;
    ASSERT_NO_FATAL_FAILURE(runHost({"--machine", profile()}, kFileNoPause, plain, coloured));
    expectStoppedRun(xt, plain, "xt.sh: the emulated XT ran past its limit of 80 s (XT_SECONDS) before HDCPROBE ended",
                     xt.errors);
    EXPECT_EQ(lastLine(readFile(xt.out + "/screen.txt")).rfind("Hard disk controller - To reset itself", 0), 0u);
    EXPECT_EQ(std::count(xt.errors.begin(), xt.errors.end(), '\n'), 1) << xt.errors;
}

INSTANTIATE_TEST_SUITE_P(Hangs, FaultCardHang,
                         ::testing::Values(HangCase{"seek_cylinder_0", "0C@0", "step9+20", "Read first sector on cyl 5", 0},
                                           HangCase{"reset", "00", "step1+20", "| Part 5 of 5", 1}),
                         [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// What stops a run says so in one line on standard error, with its own
// exit status, and nothing waits for ever: a bad option or file before
// anything starts, leaving a previous run's results in --out as they
// were; a ROM that MAME refuses (a stand-in for MAME that first takes a
// ROM away); the emulated and the wall-time limits, the first with the
// lines and times of the run as far as it went, and a floppy that does
// not boot.
TEST(XtScript, WhatStopsARunSaysSoInOneLine) {
    std::string dir = testing_support::makeTempDir();
    std::ofstream(dir + "/mame") << "#!/bin/sh\n"
                                    "for a; do [ \"$prev\" = -rompath ] && rm -f \"$a/ibm5160/62x0890.u18\"; prev=$a; done\n"
                                    "exec \"${REAL_MAME:-mame}\" \"$@\"\n";
    std::system(("chmod +x " + shellQuote(dir + "/mame")).c_str());
    std::string real = std::system("command -v mame >/dev/null 2>&1") == 0 ? "mame" : "/usr/games/mame";
    struct Case {
        std::string environment, args;
        int status;
        std::string line;  // the start of the one line on standard error
    } cases[] = {
        {"", "--card scsi", 2, "xt.sh: --card is xtide, ibm-hdc, rom or fault, not 'scsi'"},
        {"", "--chs 306,4", 2, "xt.sh: --chs is C,H,S in decimal, not '306,4'"},
        {"", "--card rom", 2, "xt.sh: --card rom needs --option-rom"},
        {"", "--dos pcdos", 2, "xt.sh: --dos is freedos or msdos2, not 'pcdos'"},
        {"", "--floppy-free 2k", 2, "xt.sh: --floppy-free is a number of bytes, not '2k'"},
        {"", "--dos msdos2 --floppy-free 400000", 2, "xt.sh: --floppy-free 400000: the floppy has "},
        // Its own checks, each in a line of its own.
        {"", "--out afile", 2, "xt.sh: --out afile: not a folder"},
        {"", "--out /proc/x", 2, "xt.sh: --out /proc/x: cannot make the folder: "},
        {"", "--bios sub", 2, "xt.sh: --bios sub: a folder, not a file"},
        {"", "--bios fifo", 2, "xt.sh: --bios fifo: a FIFO (a named pipe)"},
        {"", "--card rom --option-rom sub", 2, "xt.sh: --option-rom sub: a folder, not a file"},
        {"XT_SECONDS=abc", "", 2, "xt.sh: XT_SECONDS is a whole number of seconds, not 'abc'"},
        {"XT_WALL=0", "", 2, "xt.sh: XT_WALL is a whole number of seconds, not '0'"},
        {"", "--disk d100.img", 2, "xt.sh: --disk d100.img: 100 bytes is not a whole number of 512-byte sectors"},
        {"", "--disk empty.img", 2, "xt.sh: --disk empty.img: the file is empty"},
        {"", "--bios huge.bin", 2,
         "xt.sh: --bios huge.bin: 131073 bytes; a BIOS image is 1 byte to 128 KB, as hdcprobe --bios takes it"},
        {"", "--card rom --option-rom big.bin", 2,
         "xt.sh: --option-rom big.bin: 131072 bytes; the ROM card socket holds 1 to 16384"},
        {"", "--floppy sub", 2, "xt.sh: --floppy sub: a folder, not a file"},
        {"", "--floppy fifo", 2, "xt.sh: --floppy fifo: a FIFO (a named pipe)"},
        {"", "--floppy zeros.img", 2, "xt.sh: --floppy zeros.img: not a DOS floppy (mtools: init :: non DOS media)"},
        {"", "--floppy blank.img", 2, "xt.sh: --floppy blank.img: no HDCPROBE.EXE on it"},
        // the fault card's faults, refused as hdcprobe refuses --fail
        {"", "--card fault --fail 0C@5", 2,
         "xt.sh: --fail '0C@5': not FN=ST or FN@CYL=ST (FN and ST hex, ST not 00, CYL decimal 0-1023)"},
        {"", "--card fault --fail 02=00", 2, "xt.sh: --fail '02=00': not FN=ST"},
        {"", "--card fault --fail 02@1024=10", 2, "xt.sh: --fail '02@1024=10': not FN=ST"},
        {"", "--card fault --fail 11@3=40", 2,
         "xt.sh: --fail '11@3=40': a cylinder applies only to seeks (0C) and reads (02)"},
        {"", "--card fault --hang 1G", 2, "xt.sh: --hang '1G': not FN or FN@CYL (FN hex, CYL decimal 0-1023)"},
        {"", "--card fault --hang 00@0", 2, "xt.sh: --hang '00@0': a cylinder applies only to seeks"},
        {"", "--fail 00=05", 2, "xt.sh: --fail and --hang need --card fault"},
        {"", "--card fault --option-rom x.bin", 2, "xt.sh: --card fault takes no --option-rom"},
        {"", "--card fault --hook 0B", 2, "xt.sh: --hook is 0D, 0A or none, not '0B'"},
        {"", "--hook none", 2, "xt.sh: --hook needs --card fault"},
        {"REAL_MAME=" + real + " XT_MAME=" + shellQuote(dir + "/mame"), "", 1,
         "xt.sh: MAME refused a ROM: 62x0890.u18 NOT FOUND"},
        {"XT_SECONDS=20", "", 1, "xt.sh: the emulated XT ran past its limit of 20 s (XT_SECONDS) and nothing booted"},
        // a DOS floppy with an HDCPROBE.EXE but no DOS: a good one starts the program at 40 s on GLaBIOS
        {"XT_SECONDS=60", "--floppy noboot.img --bios " + shellQuote(kGlabiosXtide[1]) + " --card xtide", 1,
         "xt.sh: the emulated XT ran past its limit of 60 s (XT_SECONDS) and nothing booted: DOS never ran the floppy's "
         "AUTOEXEC.BAT; the last screen is in "},
        {"XT_WALL=2", "", 1, "xt.sh: MAME ran past 2 s of wall time"},
    };
    testing_support::writeFile(dir + "/afile", {'x'});
    testing_support::writeFile(dir + "/d100.img", std::vector<uint8_t>(100, 0));
    testing_support::writeFile(dir + "/empty.img", {});
    testing_support::writeFile(dir + "/big.bin", std::vector<uint8_t>(131072, 0));
    testing_support::writeFile(dir + "/huge.bin", std::vector<uint8_t>(131073, 0));
    testing_support::writeFile(dir + "/zeros.img", std::vector<uint8_t>(368640, 0));
    testing_support::writeFile(dir + "/HDCPROBE.EXE", {'M', 'Z'});
    std::system(("cd " + shellQuote(dir)
                 + " && MTOOLS_SKIP_CHECK=1 mformat -C -f 360 -i blank.img :: && cp blank.img noboot.img"
                   " && MTOOLS_SKIP_CHECK=1 mcopy -i noboot.img HDCPROBE.EXE :: && mkdir xt")
                    .c_str());
    std::system(("mkdir " + shellQuote(dir + "/sub") + " && mkfifo " + shellQuote(dir + "/fifo")).c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment + " " + c.args);
        testing_support::writeFile(dir + "/xt/screen.txt", {'o', 'l', 'd'});
        std::string command = "cd " + shellQuote(dir) + " && " + c.environment + " " + shellQuote(kSource + "/scripts/xt.sh")
                              + " --out xt " + c.args + " > printed.txt 2> errors.txt";
        int status = std::system(command.c_str());
        std::string errors = readFile(dir + "/errors.txt");
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3) {
            if (mameRequired()) FAIL() << "HDCPROBE_REQUIRE_MAME is set: " << errors;
            GTEST_SKIP() << errors;
        }
        EXPECT_EQ(WEXITSTATUS(status), c.status) << errors;
        EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        if (c.status == 2) {
            EXPECT_EQ(readFile(dir + "/xt/screen.txt"), "old") << "a previous run's file removed";
        }
        if (c.line.find("ran past its limit of") != std::string::npos) {
            EXPECT_NE(errors.find("; the last screen is in "), std::string::npos) << errors;
            EXPECT_EQ(readFile(dir + "/xt/screen.txt"), "");
            EXPECT_EQ(readFile(dir + "/xt/times.txt")
                          .rfind("Emulated IBM 5160 (8088 at 4.77 MHz): HDCPROBE.EXE had not started", 0),
                      0u);
        }
    }
    std::system((shellQuote(kSource + "/scripts/xt.sh") + " --help > " + shellQuote(dir + "/help.txt")).c_str());
    std::string help = readFile(dir + "/help.txt");
    for (const std::string& line : splitLines(help)) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(help.find("a previous run's files there are\n                     removed first, any others are kept"),
              std::string::npos)
        << help;
    std::system(("rm -rf " + shellQuote(dir)).c_str());
}

}  // namespace
