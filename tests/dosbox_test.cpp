// HDCPROBE.EXE under a real DOS: DOSBox, headless, with the DOS build's
// folder as drive C. DOSBox's processor is a 386, so the report ends after
// section 1; what the screen and HDCPROBE.TXT show must be what the host
// build shows for an 80386. Skipped when DOSBox or the DOS build is absent
// (scripts/dos.sh makes it; HDCPROBE_DOS_BUILD names another folder).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "tests/support.h"

namespace {

using testing_support::ProbeRun;
using testing_support::readFile;

std::string dosBuild() {
    const char* dir = std::getenv("HDCPROBE_DOS_BUILD");
    return dir != nullptr && dir[0] != 0 ? dir : std::string(HDCPROBE_DOS_DIR);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void copyFile(const std::string& from, const std::string& to) { writeText(to, readFile(from)); }

// The text screen as SCRDUMP.EXE wrote it: 80 cells a row, each a
// character and its attribute.
struct DosScreen {
    std::vector<std::string> text;  // trailing blanks removed
    std::vector<std::vector<uint8_t>> attributes;
};

DosScreen readScreen(const std::string& path) {
    std::string bytes = readFile(path);
    DosScreen screen;
    for (size_t row = 0; (row + 1) * 160 <= bytes.size(); ++row) {
        std::string text;
        std::vector<uint8_t> attributes;
        for (size_t col = 0; col < 80; ++col) {
            text += bytes[row * 160 + col * 2];
            attributes.push_back(static_cast<uint8_t>(bytes[row * 160 + col * 2 + 1]));
        }
        text.erase(text.find_last_not_of(' ') + 1);
        screen.text.push_back(text);
        screen.attributes.push_back(attributes);
    }
    return screen;
}

// The lines that write the exit code (0 to 3, or 4 for 4 and above) to
// FILE.RC. Only a GOTO decides: DOSBox opens a redirection even when the
// IF in front of it is false. The label tells each use's labels apart.
std::string exitCodeTo(const std::string& file, const std::string& label) {
    std::string lines;
    for (int code = 4; code >= 1; --code)
        lines += "IF ERRORLEVEL " + std::to_string(code) + " GOTO " + label + std::to_string(code) + "\r\n";
    for (int code = 0; code <= 4; ++code) {
        if (code > 0) lines += ":" + label + std::to_string(code) + "\r\n";
        lines += "ECHO " + std::to_string(code) + " > " + file + ".RC\r\n";
        lines += "GOTO " + label + "E\r\n";
    }
    return lines + ":" + label + "E\r\n";
}

class DosBox : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
        if (!exists(dosBuild() + "/HDCPROBE.EXE") || !exists(dosBuild() + "/SCRDUMP.EXE"))
            GTEST_SKIP() << "no DOS build in " << dosBuild() << " (scripts/dos.sh makes it)";
        dir_ = testing_support::makeTempDir();
        copyFile(dosBuild() + "/HDCPROBE.EXE", dir_ + "/HDCPROBE.EXE");
        copyFile(dosBuild() + "/SCRDUMP.EXE", dir_ + "/SCRDUMP.EXE");
        if (exists(dosBuild() + "/HDC8088.EXE")) copyFile(dosBuild() + "/HDC8088.EXE", dir_ + "/HDC8088.EXE");
    }

    // A failed test keeps its folder, with DOSBox's log, for a look.
    void TearDown() override {
        if (dir_.empty()) return;
        if (HasFailure())
            std::fprintf(stderr, "DOSBox files kept in %s\n", dir_.c_str());
        else
            std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Runs the batch file in DOSBox, with C:\ the test's folder; false when
    // DOSBox did not end in time.
    bool runDos(const std::string& batch) {
        writeText(dir_ + "/RUN.BAT", "@ECHO OFF\r\n" + batch);
        writeText(dir_ + "/dosbox.conf",
                  "[sdl]\nnosound=true\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                  "[cpu]\ncycles=max\n[autoexec]\nmount c \""
                      + dir_ + "\"\nc:\ncall RUN.BAT\nexit\n");
        // HOME too, so that DOSBox keeps its own settings file out of the user's.
        std::string command = "cd '" + dir_ + "' && HOME='" + dir_ + "' SDL_VIDEODRIVER=dummy timeout 120 "
                              + "dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1";
        return std::system(command.c_str()) == 0;
    }

    std::string file(const std::string& name) const { return readFile(dir_ + "/" + name); }
    std::string exitCode(const std::string& name) const { return file(name + ".RC").substr(0, 1); }

    // The screen holds the host's run and nothing after it: every cell in
    // the host's character and colour.
    static void expectScreen(const DosScreen& dos, const ProbeRun& host) {
        auto lines = host.screenLines();
        auto rows = host.pc.console.screen().transcriptRows();
        ASSERT_LE(lines.size(), dos.text.size());
        for (size_t r = 0; r < lines.size(); ++r) {
            EXPECT_EQ(dos.text[r], lines[r]) << "row " << r;
            for (size_t c = 0; c < 80; ++c)
                EXPECT_EQ(dos.attributes[r][c], rows[r][c].color) << "row " << r << " column " << c;
        }
        for (size_t r = lines.size(); r < dos.text.size(); ++r) EXPECT_EQ(dos.text[r], "") << "row " << r;
    }

    // The host build's report file for the machine options (--cpu 80386
    // unless given) and /FILE /NOPAUSE at the
    // time the DOS report names. DOSBox's clock runs from the host's, so
    // the host program starts at that time less the 3 second wait.
    static void hostReportAtTheSameTime(const std::string& dosReport, std::string& hostReport,
                                        const std::vector<std::string>& machine = {"--cpu", "80386"}) {
        const std::string lead = "\r\n*  Executed: ";
        size_t at = dosReport.find(lead);
        ASSERT_NE(at, std::string::npos) << dosReport;
        std::string line = dosReport.substr(at + lead.size(), dosReport.find("\r\n", at + 2) - at - lead.size());
        std::tm t = {};
        char tail[32] = {};
        ASSERT_EQ(line.size(), 19u + 23u) << line;
        ASSERT_EQ(std::sscanf(line.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%31[^\n]", &t.tm_mday, &t.tm_mon, &t.tm_year, &t.tm_hour,
                              &t.tm_min, &t.tm_sec, tail),
                  7)
            << line;
        ASSERT_EQ(std::string(tail), "  (dd/mm/yyyy hh:mm:ss)") << line;
        t.tm_mon -= 1;
        t.tm_year -= 1900;
        t.tm_sec -= 3;
        std::time_t start = timegm(&t);
        char clock[32];
        std::strftime(clock, sizeof clock, "%Y-%m-%d %H:%M:%S", gmtime(&start));
        std::vector<std::string> args = {"--fast", "--clock", clock};
        args.insert(args.end(), machine.begin(), machine.end());
        args.insert(args.end(), {"/FILE", "/NOPAUSE"});
        auto run = testing_support::runProgram(args, "x");
        ASSERT_TRUE(run.reportFileExists);
        hostReport = run.reportFile;
    }

    static sim::MachineConfig dosboxMachine() {
        sim::MachineConfig config = testing_support::defaultMachine();
        config.cpu = sim::CpuFamily::i80386;
        return config;
    }

    std::string dir_;
};

TEST_F(DosBox, HelpAndTooManyParametersShowWhatTheHostShows) {
    ASSERT_TRUE(runDos("SCRDUMP /50\r\nHDCPROBE /?\r\n" + exitCodeTo("HELP", "HELP") + "SCRDUMP HELP\r\n"
                       + "SCRDUMP /50\r\nHDCPROBE /FILE /nopause /x /y /?\r\n" + exitCodeTo("FIVE", "FIVE")
                       + "SCRDUMP FIVE\r\n"));

    ProbeRun help(dosboxMachine());
    help.run({"/?"});
    EXPECT_EQ(exitCode("HELP"), "0");
    expectScreen(readScreen(dir_ + "/HELP.SCR"), help);

    ProbeRun five(dosboxMachine());
    five.run({"/FILE", "/nopause", "/x", "/y", "/?"});
    EXPECT_EQ(exitCode("FIVE"), "0");
    expectScreen(readScreen(dir_ + "/FIVE.SCR"), five);
    EXPECT_NE(testing_support::findLine(five.screenLines(), "More than 4 parameters in command line."), -1);
    EXPECT_FALSE(exists(dir_ + "/HDCPROBE.TXT"));
}

TEST_F(DosBox, UnattendedRunWritesTheHostsReportFile) {
    writeText(dir_ + "/KEYS.TXT", "x");
    ASSERT_TRUE(
        runDos("SCRDUMP /50\r\nHDCPROBE /FILE /NOPAUSE < KEYS.TXT\r\n" + exitCodeTo("RUN", "RUN") + "SCRDUMP RUN\r\n"));
    EXPECT_EQ(exitCode("RUN"), "0");

    ProbeRun host(dosboxMachine());
    host.pc.keyboard.addScript("x");
    host.run({"/FILE", "/NOPAUSE"});
    expectScreen(readScreen(dir_ + "/RUN.SCR"), host);

    std::string report = file("HDCPROBE.TXT");
    std::string hostReport;
    ASSERT_NO_FATAL_FAILURE(hostReportAtTheSameTime(report, hostReport));
    EXPECT_EQ(report, hostReport);
    EXPECT_NE(report.find(" PROBLEM - The motherboard is neither PC nor XT class.\r\n"), std::string::npos);
}

// A folder named HDCPROBE.TXT stands where the report file would go; the
// input is empty, so the /FILE notice's key wait must return by itself.
TEST_F(DosBox, AReportFileThatCannotBeCreatedEndsWithOneLineAndExitCode3) {
    ASSERT_EQ(mkdir((dir_ + "/BAD").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir_ + "/BAD/HDCPROBE.TXT").c_str(), 0777), 0);
    writeText(dir_ + "/EMPTY.TXT", "");
    ASSERT_TRUE(runDos("CD BAD\r\n..\\SCRDUMP /50\r\n..\\HDCPROBE /FILE < ..\\EMPTY.TXT\r\n" + exitCodeTo("..\\BAD", "BAD")
                       + "..\\SCRDUMP ..\\BAD\r\nCD ..\r\n"));
    EXPECT_EQ(exitCode("BAD"), "3");

    ProbeRun host(dosboxMachine());
    host.run({"/FILE"});
    auto lines = host.screenLines();
    int notice = testing_support::findLine(lines, "to a file named HDCPROBE.TXT");
    ASSERT_NE(notice, -1);
    DosScreen dos = readScreen(dir_ + "/BAD.SCR");
    // Up to the prompt's line all is as on the host; the error line takes
    // the prompt's place, and nothing follows it.
    size_t prompt = static_cast<size_t>(notice) + 2;
    for (size_t r = 0; r < prompt; ++r) EXPECT_EQ(dos.text[r], lines[r]) << "row " << r;
    EXPECT_EQ(dos.text[prompt].rfind("HDCPROBE: cannot create HDCPROBE.TXT: ", 0), 0u) << dos.text[prompt];
    for (size_t r = prompt + 1; r < dos.text.size(); ++r) EXPECT_EQ(dos.text[r], "") << "row " << r;
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/BAD/HDCPROBE.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A 160 KB floppy image whose clusters are all marked bad but one: 512
// bytes of the report fit, the rest does not.
std::string nearlyFullFloppy() {
    std::string image(320 * 512, '\0');
    const uint8_t boot[] = {0xEB, 0x3C, 0x90, 'H', 'D', 'C', 'P', 'R', 'O', 'B', 'E', 0x00, 0x02,  // 512 bytes a sector
                            1,                                                                     // a sector a cluster
                            1,    0,                                                               // reserved sectors
                            2,                                                                     // FATs
                            64,   0,                                                               // root directory entries
                            0x40, 0x01,                                                            // 320 sectors
                            0xFE,     // media: single-sided, 8 sectors a track
                            1,    0,  // sectors a FAT
                            8,    0,    1,    0};
    image.replace(0, sizeof boot, reinterpret_cast<const char*>(boot), sizeof boot);
    image[510] = '\x55';
    image[511] = '\xAA';
    std::string fat(512, '\0');
    auto set = [&fat](int cluster, int value) {
        int at = cluster * 3 / 2;
        if (cluster & 1) {
            fat[at] = static_cast<char>((fat[at] & 0x0F) | ((value << 4) & 0xF0));
            fat[at + 1] = static_cast<char>(value >> 4);
        } else {
            fat[at] = static_cast<char>(value);
            fat[at + 1] = static_cast<char>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
        }
    };
    set(0, 0xFFE);
    set(1, 0xFFF);
    // Data from sector 7: clusters 2 to 314; only the last stays free.
    for (int cluster = 2; cluster < 314; ++cluster) set(cluster, 0xFF7);
    image.replace(512, 512, fat);
    image.replace(1024, 512, fat);
    return image;
}

TEST_F(DosBox, AFullDiskEndsTheRunWithOneLineAndKeepsWhatWasWritten) {
    writeText(dir_ + "/FULL.IMG", nearlyFullFloppy());
    writeText(dir_ + "/KEYS.TXT", "x");
    ASSERT_TRUE(
        runDos("IMGMOUNT A C:\\FULL.IMG -t floppy\r\nA:\r\nC:\\SCRDUMP /50\r\n"
               "C:\\HDCPROBE /FILE /NOPAUSE < C:\\KEYS.TXT\r\n"
               + exitCodeTo("C:\\FULL", "FULL") + "C:\\SCRDUMP C:\\FULL\r\nCOPY A:\\HDCPROBE.TXT C:\\FULL.TXT\r\nC:\r\n"));
    EXPECT_EQ(exitCode("FULL"), "1");
    DosScreen dos = readScreen(dir_ + "/FULL.SCR");
    int errorRow = testing_support::findLine(dos.text, "HDCPROBE: cannot write HDCPROBE.TXT: disk full");
    ASSERT_NE(errorRow, -1);
    for (size_t r = static_cast<size_t>(errorRow) + 1; r < dos.text.size(); ++r) EXPECT_EQ(dos.text[r], "") << "row " << r;

    // What fitted is the report as far as it went.
    std::string kept = file("FULL.TXT");
    ASSERT_EQ(kept.size(), 512u);
    std::string hostReport;
    ASSERT_NO_FATAL_FAILURE(hostReportAtTheSameTime(kept, hostReport));
    EXPECT_EQ(kept, hostReport.substr(0, 512));
}

// HDC8088.EXE answers FLAGS as an 8088 does, so sections 2 and 3 run under
// DOS on DOSBox's own BIOS (found in no catalogue) and its empty C8000h:
// the 16-bit build's sums, CRC-32 and texts against the host's.
TEST_F(DosBox, SectionsTwoAndThreeOnDosBoxsBiosAreTheHosts) {
    if (!exists(dir_ + "/HDC8088.EXE")) GTEST_SKIP() << "no HDC8088.EXE in " << dosBuild();
    writeText(dir_ + "/KEYS.TXT", "x");
    ASSERT_TRUE(runDos("SCRDUMP /BIOS\r\nSCRDUMP /50\r\nHDC8088 /FILE /NOPAUSE < KEYS.TXT\r\n" + exitCodeTo("R8088", "R8088")
                       + "SCRDUMP R8088\r\n"));
    EXPECT_EQ(exitCode("R8088"), "0");
    std::string bios = file("BIOS.BIN");
    ASSERT_EQ(bios.size(), 8192u);

    sim::MachineConfig config = testing_support::defaultMachine();
    config.cpu = sim::CpuFamily::i8088;
    config.bios.assign(bios.begin(), bios.end());
    config.optionRom.clear();
    ProbeRun host(config);
    host.pc.keyboard.addScript("x");
    host.run({"/FILE", "/NOPAUSE"});
    expectScreen(readScreen(dir_ + "/R8088.SCR"), host);

    std::string report = file("HDCPROBE.TXT");
    std::string hostReport;
    ASSERT_NO_FATAL_FAILURE(
        hostReportAtTheSameTime(report, hostReport,
                                {"--cpu", "8088", "--bios", dir_ + "/BIOS.BIN", "--option-rom", "none"}));
    EXPECT_EQ(report, hostReport);
    EXPECT_NE(report.find("CRC32 of last 8 KB    = "), std::string::npos);
    EXPECT_NE(report.find(" PROBLEM - No BIOS expansion ROM at C8000\r\n"), std::string::npos);
}

}  // namespace
