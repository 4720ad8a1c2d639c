// HDCPROBE.EXE, the DOS build, on the emulated processor against the
// native probe on the same machine: report file, exit code, the final
// screen and what the terminal got must be byte for byte the same.
// Skipped when the DOS build is not there (scripts/dos.sh makes it).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>

#include "emulator/dosprogram.h"
#include "measure/checksum.h"
#include "measure/crc32.h"
#include "report/format.h"
#include "emulator/emulator.h"
#include "profiles/machines.h"
#include "run/driver.h"
#include "tests/support.h"

namespace {

std::string dosProgramPath() {
    const char* env = std::getenv("HDCPROBE_DOS_EXE");
    return env && *env ? env : HDCPROBE_DOS_EXE;
}

// What one run leaves behind.
struct Outcome {
    int status = -1;
    std::string stopReason;
    std::string report;
    bool reportCreated = false;
    std::vector<sim::Screen::Row> transcript;
    std::vector<std::string> visible;
    int cursorRow = 0, cursorColumn = 0;
    std::string terminal;
    std::vector<size_t> commits;  // the report's length at each commit
    std::string standardError;    // the DOS build's
};

using Setup = std::function<void(sim::Pc&)>;

// Empty when the two are equal, else where they first differ (a whole
// report in a failure message helps nobody).
std::string difference(const std::vector<std::string>& dos, const std::vector<std::string>& native) {
    for (size_t i = 0; i < std::max(dos.size(), native.size()); ++i) {
        std::string a = i < dos.size() ? dos[i] : "(none)", b = i < native.size() ? native[i] : "(none)";
        if (a != b) return "line " + std::to_string(i + 1) + ": DOS '" + a + "', native '" + b + "'";
    }
    return "";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The report file stays in memory unless the case sets up its own.
void prepare(sim::Pc& pc, std::string& terminal, const Setup& setup) {
    pc.clock.setFast(true);
    pc.console.setOutputString(&terminal);
    if (setup)
        setup(pc);
    else
        pc.report.keepInMemory();
}

void record(const sim::Pc& pc, Outcome& o) {
    o.report = pc.report.created() && pc.report.inMemory() ? pc.report.contents() : "";
    o.reportCreated = pc.report.created();
    o.commits = pc.report.commits();
    o.transcript = pc.console.screen().transcriptRows();
    o.visible = pc.console.screen().visibleLines();
    o.cursorRow = pc.console.screen().cursorRow();
    o.cursorColumn = pc.console.screen().cursorColumn();
}

Outcome runNative(const sim::MachineConfig& config, const std::vector<std::string>& switches, const Setup& setup) {
    Outcome o;
    sim::Pc pc(config);
    prepare(pc, o.terminal, setup);
    // A failed output ends the native run as the program would, with its
    // exit status.
    pc.setFatalHandler([](const std::string& message) { throw std::runtime_error(message); });
    pc.setDosSwitches(switches);
    sim::install(&pc);
    try {
        o.status = probeMain();
    } catch (const std::runtime_error& e) {
        o.status = pc.fatalStatus();
        o.stopReason = e.what();
    }
    pc.console.finish();
    sim::install(nullptr);
    record(pc, o);
    return o;
}

Outcome runEmulated(const sim::DosProgram& program, const sim::MachineConfig& config,
                    const std::vector<std::string>& switches, const Setup& setup, std::string& standardError,
                    sim::EmulatorOptions options = sim::EmulatorOptions()) {
    Outcome o;
    sim::Pc pc(config);
    prepare(pc, o.terminal, setup);
    options.standardError = &standardError;
    sim::EmulatorResult r = sim::runDosProgram(pc, program, *sim::dosCommandTail(switches), options);
    pc.console.finish();
    o.status = r.exitCode;
    o.stopReason = r.stopReason;
    o.standardError = standardError;
    record(pc, o);
    return o;
}

struct Case {
    std::string name;
    std::string machine = "ibm5160";
    std::vector<std::string> switches = {"/FILE", "/NOPAUSE"};
    std::function<void(sim::MachineConfig&)> configure;
    Setup setup;
};

class DosBuild : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dosProgramPath();
        struct stat st {};
        if (stat(path_.c_str(), &st) != 0)
            GTEST_SKIP() << "no DOS build at " << path_ << " (scripts/dos.sh builds it; HDCPROBE_DOS_EXE names another)";
        std::string error;
        auto program = sim::loadDosProgram(path_, error);
        ASSERT_TRUE(program) << error;
        program_ = *program;
    }

    // Runs a helper program built beside HDCPROBE.EXE on pc, its screen's
    // output into terminal; nothing, and why in error, when it cannot be
    // loaded.
    std::optional<sim::EmulatorResult> runBeside(const std::string& name, sim::Pc& pc, std::string& terminal,
                                                 std::string& error) {
        auto program = sim::loadDosProgram(path_.substr(0, path_.rfind('/') + 1) + name, error);
        if (!program) return std::nullopt;
        std::string standardError;
        pc.console.setOutputString(&terminal);
        sim::EmulatorOptions options;
        options.standardError = &standardError;
        return sim::runDosProgram(pc, *program, "", options);
    }

    // check: more to see in the DOS build's run (the native one is the same).
    void expectSame(const Case& c, const std::function<void(const Outcome&)>& check = nullptr,
                    const sim::EmulatorOptions& options = sim::EmulatorOptions()) {
        SCOPED_TRACE(c.name);
        auto config = sim::builtinMachine(c.machine);
        ASSERT_TRUE(config) << c.machine;
        config->clock = sim::DateTime{2025, 10, 5, 14, 3, 6};
        if (c.configure) c.configure(*config);
        Outcome native = runNative(*config, c.switches, c.setup);
        std::string standardError;
        Outcome dos = runEmulated(program_, *config, c.switches, c.setup, standardError, options);
        // The emulated run ends by the program's own exit, never stopped.
        EXPECT_EQ(dos.stopReason, "");
        EXPECT_EQ(dos.status, native.status) << "native: " << native.stopReason << "\nDOS: " << standardError;
        EXPECT_EQ(dos.reportCreated, native.reportCreated);
        EXPECT_EQ(difference(lines(dos.report), lines(native.report)), "");
        EXPECT_EQ(dos.commits, native.commits);
        EXPECT_EQ(difference(dos.visible, native.visible), "");
        EXPECT_EQ(dos.cursorRow, native.cursorRow);
        EXPECT_EQ(dos.cursorColumn, native.cursorColumn);
        ASSERT_EQ(dos.transcript.size(), native.transcript.size());
        for (size_t row = 0; row < dos.transcript.size(); ++row)
            for (int col = 0; col < sim::Screen::kColumns; ++col) {
                const sim::Cell &a = dos.transcript[row][col], &b = native.transcript[row][col];
                ASSERT_TRUE(a.ch == b.ch && a.color == b.color) << "row " << row << " column " << col;
            }
        EXPECT_EQ(difference(lines(dos.terminal), lines(native.terminal)), "");
        // A failure is one line on standard error; a good run has none.
        if (native.status == 0)
            EXPECT_EQ(standardError, "");
        else
            EXPECT_EQ(std::count(standardError.begin(), standardError.end(), '\n'), 1) << standardError;
        if (check) check(dos);
    }

    std::string path_;
    sim::DosProgram program_;
};

TEST_F(DosBuild, EveryBuiltInMachineGivesTheNativeReport) {
    for (const auto& m : sim::builtinMachines()) {
        Case c;
        c.name = m.name;
        c.machine = m.name;
        expectSame(c);
    }
}

sim::DiskFault fault(uint8_t function, uint8_t status, std::optional<uint16_t> cylinder = std::nullopt) {
    sim::DiskFault f;
    f.function = function;
    f.status = status;
    f.cylinder = cylinder;
    return f;
}

TEST_F(DosBuild, SwitchesDisksAndProcessorsGiveTheNativeReport) {
    // clang-format off
    std::vector<Case> cases = {
        {"no drive", "ibm5160", {"/FILE", "/NOPAUSE"}, [](sim::MachineConfig& m) { m.disk.drives[0].present = false; }, nullptr},
        {"every reset fails", "ibm5160", {"/FILE", "/NOPAUSE"},
         [](sim::MachineConfig& m) { m.disk.faults = {fault(0x00, 0x20)}; }, nullptr},
        {"read at cylinder 5 fails", "ibm5160", {"/FILE", "/NOPAUSE"},
         [](sim::MachineConfig& m) { m.disk.faults = {fault(0x02, 0x10, 5)}; }, nullptr},
        {"seek and ECC", "ibm5160", {"/FILE", "/NOPAUSE"},
         [](sim::MachineConfig& m) { m.disk.faults = {fault(0x0C, 0x40, 0), fault(0x02, 0x11), fault(0x14, 0xFF)}; }, nullptr},
        {"/HD1 with a second drive", "ibm5160", {"/file", "/nopause", "/hd1"},
         [](sim::MachineConfig& m) { m.disk.drives[1].present = true; }, nullptr},
        {"/HD1 without one", "ibm5160", {"/FILE", "/NOPAUSE", "/HD1"}, nullptr, nullptr},
        {"/NOMBCHECK", "ibm5160", {"/FILE", "/NOPAUSE", "/NOMBCHECK"}, nullptr, nullptr},
        {"/NOINTCHECK", "ibm5150-1982", {"/FILE", "/NOPAUSE", "/NOINTCHECK"}, nullptr, nullptr},
        {"help", "ibm5160", {"/?"}, nullptr, nullptr},
        {"help as ?", "ibm5160", {"?", "/FILE"}, nullptr, nullptr},
        {"help in any case", "ibm5160", {"/hElP"}, nullptr, nullptr},
        {"a word that only begins as help", "ibm5160", {"/HELPS", "/NOPAUSE"}, nullptr, nullptr},
        {"help not first", "ibm5160", {"/NOPAUSE", "/?"}, nullptr, nullptr},
        {"four switches", "ibm5160", {"/FILE", "/NOPAUSE", "/NOMBCHECK", "/NOINTCHECK"}, nullptr, nullptr},
        {"too many switches", "ibm5160", {"/FILE", "/NOPAUSE", "/HD1", "/NOMBCHECK", "/NOINTCHECK"}, nullptr, nullptr},
        {"bad checksum", "ibm5160", {"/FILE", "/NOPAUSE"},
         [](sim::MachineConfig& m) { m.optionRom[100] ^= 0x5A; }, nullptr},
        {"pauses answered by keys", "ibm5160", {"/FILE"}, [](sim::MachineConfig& m) { m.keys = "abcdefghij"; }, nullptr},
        {"pauses with no keys left", "ibm5160", {"/FILE"}, [](sim::MachineConfig& m) { m.keys = "a"; }, nullptr},
    };
    // clang-format on
    for (const std::string& family : sim::cpuFamilyNames()) {
        Case c;
        c.name = "cpu " + family;
        c.configure = [family](sim::MachineConfig& m) { m.cpu = *sim::parseCpuFamily(family); };
        cases.push_back(c);
    }
    for (const Case& c : cases) expectSame(c);
}

// The text buffer of a CGA (the default) or a monochrome adapter, or the
// BIOS's teletype in a graphics mode; DOS 2 commits through a duplicate.
TEST_F(DosBuild, EveryAdapterAndDosVersionGivesTheNativeScreen) {
    for (int mode : {3, 7, 4}) {
        Case c;
        c.name = "video mode " + std::to_string(mode);
        c.switches = {"/FILE"};
        c.configure = [](sim::MachineConfig& m) { m.keys = "abcdefghij"; };
        sim::EmulatorOptions options;
        options.videoMode = static_cast<uint8_t>(mode);
        expectSame(c, nullptr, options);
    }
    Case dos2;
    dos2.name = "DOS 2.11";
    sim::EmulatorOptions options;
    options.dosVersion.major = 2;
    options.dosVersion.minor = 11;
    expectSame(dos2, nullptr, options);
}

// DOS loads only the first part of HDCPROBE.EXE, which reads the rest from
// its own file: a file cut short or holding another build's rest ends the
// run after the banner and the wait's line, in one line and exit code 1,
// on DOS 2 (the file looked for by name) as on DOS 3 and later (its path
// after the environment); so does help, which needs the rest.
TEST_F(DosBuild, AFileWithoutThisBuildsRestEndsInOneLine) {
    const std::vector<uint8_t>& file = program_.file;
    const size_t last = file[2] | file[3] << 8;
    const size_t loaded = (file[4] | file[5] << 8) * 512u - (last ? 512u - last : 0u);
    ASSERT_LT(loaded + 4, file.size());
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    const std::vector<Damage> damages = {
        {"only the first part", [loaded](std::vector<uint8_t>& f) { f.resize(loaded); }},
        {"another build's stamp", [loaded](std::vector<uint8_t>& f) { f[loaded + 1] ^= 0x40; }},
        {"the rest cut short", [](std::vector<uint8_t>& f) { f.pop_back(); }},
    };
    for (const Damage& d : damages)
        for (int major : {2, 6})
            for (const std::vector<std::string>& switches : {std::vector<std::string>{"/NOPAUSE"}, {"/?"}}) {
                SCOPED_TRACE(std::string(d.name) + ", DOS " + std::to_string(major) + ", " + switches[0]);
                sim::DosProgram program = program_;
                d.apply(program.file);
                auto config = sim::builtinMachine("ibm5160");
                ASSERT_TRUE(config);
                sim::EmulatorOptions options;
                options.dosVersion.major = static_cast<uint8_t>(major);
                options.dosVersion.minor = major == 2 ? 11 : 22;
                std::string standardError;
                Outcome o = runEmulated(program, *config, switches, nullptr, standardError, options);
                EXPECT_EQ(o.stopReason, "");
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(standardError, "HDCPROBE: cannot load the rest of the program: copy HDCPROBE.EXE whole\r\n");
                EXPECT_FALSE(o.reportCreated);
                auto banner = std::find(o.visible.begin(), o.visible.end(),
                                        "*  INT 13h on XT-class MFM/RLL controllers.           *");
                EXPECT_NE(banner, o.visible.end());
                bool waited = std::find(o.visible.begin(), o.visible.end(), "Waiting 3 seconds ...") != o.visible.end();
                EXPECT_EQ(waited, switches[0] != "/?");
                for (const std::string& line : o.visible) EXPECT_EQ(line.find("Command line switches"), std::string::npos);
            }
}

// A screen already full, as DOS's usually is: the first part's lines past
// the bottom row are held and brought in by one scroll, as the program's
// own console does, in every mode, for a run, the help and the refusal.
TEST_F(DosBuild, FromAFullScreenTheFirstPartScrollsAsTheProgramDoes) {
    const auto fullScreen = [](sim::Pc& pc) {
        pc.report.keepInMemory();
        for (int i = 0; i < 30; ++i) {
            std::string line = "C>ECHO " + std::to_string(i);
            pc.console.writeLn(line.data(), line.size());
        }
    };
    for (int mode : {3, 7, 4})
        for (const std::vector<std::string>& switches :
             {std::vector<std::string>{"/NOPAUSE"}, {"/?"}, {"/FILE", "/NOPAUSE", "/HD1", "/NOMBCHECK", "/NOINTCHECK"}}) {
            Case c;
            c.name = "video mode " + std::to_string(mode) + ", " + switches[0] + ", " + std::to_string(switches.size());
            c.switches = switches;
            c.setup = fullScreen;
            sim::EmulatorOptions options;
            options.videoMode = static_cast<uint8_t>(mode);
            expectSame(c, nullptr, options);
        }
}

TEST_F(DosBuild, AReportFileThatCannotBeWrittenEndsBothRunsAlike) {
    std::string dir = testing_support::makeTempDir();
    ASSERT_EQ(symlink("/dev/full", (dir + "/HDCPROBE.TXT").c_str()), 0);
    Case full;
    full.name = "disk full";
    full.setup = [dir](sim::Pc& pc) { pc.report.setDirectory(dir); };
    Case missing;
    missing.name = "no such directory";
    missing.setup = [dir](sim::Pc& pc) { pc.report.setDirectory(dir + "/missing"); };
    // A file that fails once made, and one never made, end with exit codes
    // that a batch file tells apart.
    expectSame(full, [](const Outcome& o) { EXPECT_EQ(o.status, 1); });
    // The error line goes where the prompt was: it is erased whole.
    expectSame(missing, [](const Outcome& o) {
        EXPECT_EQ(o.status, 3);
        auto notice = std::find(o.visible.begin(), o.visible.end(), "to a file named HDCPROBE.TXT");
        ASSERT_LT(notice + 2, o.visible.end());
        EXPECT_EQ(notice[2], "");
        EXPECT_EQ(o.cursorRow, notice + 2 - o.visible.begin());
        EXPECT_EQ(o.cursorColumn, 0);
        EXPECT_EQ(o.terminal.substr(o.terminal.rfind('\n') + 1), "Press a key to continue \r" + std::string(24, ' ') + "\r");
    });
}

// A write-protected or absent disk on every DOS: DOS 2's handler can only
// ignore the error, yet the create fails with the error's cause as on DOS
// 3.1 and later, never asking "Abort, Retry, Ignore?".
TEST_F(DosBuild, ADiskThatCannotBeWrittenEndsTheRunOnEveryDosVersion) {
    using Disk = sim::DosFile::Disk;
    for (Disk disk : {Disk::writeProtected, Disk::notReady})
        for (auto version : {std::pair<int, int>{2, 0}, {2, 11}, {3, 0}, {3, 30}, {6, 22}}) {
            Case c;
            c.name = (disk == Disk::notReady ? "not ready, DOS " : "write-protected, DOS ") + std::to_string(version.first)
                     + "." + std::to_string(version.second);
            c.setup = [disk](sim::Pc& pc) {
                pc.report.keepInMemory();
                pc.report.setDisk(disk);
            };
            sim::EmulatorOptions options;
            options.dosVersion.major = static_cast<uint8_t>(version.first);
            options.dosVersion.minor = static_cast<uint8_t>(version.second);
            expectSame(
                c,
                [disk](const Outcome& o) {
                    EXPECT_EQ(o.status, 3);
                    EXPECT_EQ(o.standardError, std::string("HDCPROBE: cannot create HDCPROBE.TXT: ")
                                                   + (disk == Disk::notReady ? "drive not ready" : "write-protected disk")
                                                   + "\r\n");
                    for (const std::string& line : o.visible) EXPECT_EQ(line.find("Abort, Retry"), std::string::npos);
                },
                options);
        }
}

// A disk with room for part of the report: Microsoft's DOS writes nothing
// of a write that does not fit whole, FreeDOS what fits. Either way the
// file keeps the report's beginning, as much as the disk holds, with no
// 1Ah padding, as the host's own report file does. (Where the run stops
// in the middle of a line, the DOS build starts its error line on a line
// of its own, so the screens are not compared.)
TEST_F(DosBuild, AFullDiskKeepsAllOfTheReportThatFitsOnEveryDos) {
    auto config = sim::builtinMachine("ibm5160");
    ASSERT_TRUE(config);
    config->clock = sim::DateTime{2025, 10, 5, 14, 3, 6};
    const std::vector<std::string> switches = {"/FILE", "/NOPAUSE"};
    std::string standardError;
    Outcome whole = runEmulated(program_, *config, switches, nullptr, standardError);
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.report.size(), 2560u);
    for (size_t space : {512, 1536, 2048, 2560}) {
        auto setup = [space](sim::Pc& pc) {
            pc.report.keepInMemory();
            pc.report.setSpace(space);
        };
        Outcome native = runNative(*config, switches, setup);
        EXPECT_EQ(native.status, 1);
        EXPECT_EQ(native.stopReason, "cannot write HDCPROBE.TXT: No space left on device");
        EXPECT_EQ(native.report, whole.report.substr(0, space)) << space << " bytes free";
        for (bool whatFits : {false, true})
            for (auto version : {std::pair<int, int>{2, 11}, {3, 30}}) {
                SCOPED_TRACE(std::to_string(space) + " bytes free, DOS " + std::to_string(version.first) + "."
                             + std::to_string(version.second) + (whatFits ? ", writes what fits" : ""));
                sim::EmulatorOptions options;
                options.dosVersion.major = static_cast<uint8_t>(version.first);
                options.dosVersion.minor = static_cast<uint8_t>(version.second);
                options.writeWhatFits = whatFits;
                std::string errors;
                Outcome dos = runEmulated(program_, *config, switches, setup, errors, options);
                EXPECT_EQ(dos.stopReason, "");
                EXPECT_EQ(dos.status, 1);
                EXPECT_EQ(dos.standardError, "HDCPROBE: cannot write HDCPROBE.TXT: disk full\r\n");
                EXPECT_EQ(dos.report, native.report);
            }
    }
}

// The packer refuses what it cannot pack, in one line that names the
// file, and writes nothing: a build then stops instead of shipping it.
TEST(Packer, RefusesWhatItCannotPackAndWritesNothing) {
    const std::string dir = HDCPROBE_DOS_DIR, packer = dir + "/pack";
    if (access(packer.c_str(), X_OK) != 0) GTEST_SKIP() << "no packer at " << packer << " (scripts/dos.sh builds it)";
    // A 32-byte header, 16 bytes of image, one relocation.
    std::vector<uint8_t> exe(48, 0x90);
    const uint8_t header[] = {'M', 'Z', 48, 0, 1, 0, 1, 0, 2,    0, 0, 0, 0xFF, 0xFF, 0, 0,
                              0,   1,   0,  0, 0, 0, 0, 0, 0x1C, 0, 0, 0, 4,    0,    0, 0};
    std::copy(std::begin(header), std::end(header), exe.begin());
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* says;
    } cases[] = {
        {"no MZ", [](std::vector<uint8_t>& b) { b[0] = 'Z'; }, "not an MZ executable"},
        {"pages", [](std::vector<uint8_t>& b) { b[4] = 2; }, "its MZ header does not match the file"},
        {"relocation", [](std::vector<uint8_t>& b) { b[0x1C] = 0x20; }, "a relocation points outside its image"},
        {"loads high", [](std::vector<uint8_t>& b) { b[0x0C] = b[0x0D] = 0; }, "loads high"},
    };
    std::string tmp = testing_support::makeTempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = exe;
        c.spoil(bad);
        std::string in = tmp + "/IN.EXE", out = tmp + "/OUT.EXE";
        testing_support::writeFile(in, bad);
        std::string command = testing_support::shellQuote(packer) + " " + testing_support::shellQuote(in) + " "
                              + testing_support::shellQuote(dir + "/UNPACK.BIN") + " " + testing_support::shellQuote(out)
                              + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) said.append(buffer, n);
        int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(said.rfind("pack: " + in + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "an output was written";
    }
    // The fixture itself packs.
    std::string in = tmp + "/IN.EXE", out = tmp + "/OUT.EXE";
    testing_support::writeFile(in, exe);
    std::string command = testing_support::shellQuote(packer) + " " + testing_support::shellQuote(in) + " "
                          + testing_support::shellQuote(dir + "/UNPACK.BIN") + " " + testing_support::shellQuote(out)
                          + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(access(out.c_str(), F_OK), 0);
}

// SUMCHECK.EXE, built beside the program: the 8088 loops for the CRC-32
// and the sum against the host's portable loops, at lengths around their
// rounds and runs and past 64 KB, over random bytes at C8000h.
TEST_F(DosBuild, The8088LoopsGiveThePortableLoopsCrcAndSum) {
    sim::MachineConfig config = testing_support::defaultMachine();
    config.optionRom.resize(sim::kOptionRomLimit - sim::kOptionRomBase);
    std::mt19937 random(20);
    for (uint8_t& b : config.optionRom) b = static_cast<uint8_t>(random());
    sim::Pc pc(config);
    std::string terminal, error;
    auto result = runBeside("SUMCHECK.EXE", pc, terminal, error);
    if (!result) GTEST_SKIP() << error;
    ASSERT_EQ(result->stopReason, "");
    std::vector<std::string> lines = pc.console.screen().transcript();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    ASSERT_EQ(lines.size(), 24u) << terminal;
    sim::install(&pc);
    for (const std::string& line : lines) {
        int32_t n = std::stol(line.substr(0, line.find(' ')));
        Text crc = longToHex(static_cast<uint32_t>(getCrc32longInt(0xC800, n)), 8), sum = getCs32BitString(0xC800, n);
        EXPECT_EQ(line,
                  std::to_string(n) + " " + std::string(crc.chars, crc.length) + " " + std::string(sum.chars, sum.length));
    }
    sim::install(nullptr);
}

// PACKED.EXE is PACKFULL.EXE through the packer of HDCPROBE.EXE: long
// literal runs, long matches at distances 1 to 3, relocations in two
// paragraphs 1000h apart, an odd length. Each checks how it was started
// (DS, ES, SS:SP, its relocations, DF, its bytes) and ends with 80h and the
// failed check's number, else with AL as it came.
TEST_F(DosBuild, ThePackedProgramStartsAsItWouldInOnePiece) {
    std::vector<int> codes;
    for (const char* name : {"PACKFULL.EXE", "PACKED.EXE"}) {
        SCOPED_TRACE(name);
        sim::Pc pc(testing_support::defaultMachine());
        std::string terminal, error;
        auto result = runBeside(name, pc, terminal, error);
        if (!result) GTEST_SKIP() << error;
        ASSERT_EQ(result->stopReason, "");
        EXPECT_LT(result->exitCode, 0x80) << "check " << (result->exitCode & 0x7F) << " failed";
        codes.push_back(result->exitCode);
    }
    EXPECT_EQ(codes[0], codes[1]);
}

// The report so far is on the disk, committed with function 68h from DOS
// 3.3 on, by closing a duplicate of its handle before: before section 5's
// first call (after its heading), before each of steps 5 to 10 (after the
// step before), and at every pause; never before sections 1 to 4. The file
// then ends in 1Ah padding to the end of its last sector.
TEST_F(DosBuild, TheReportIsCommittedBeforeEachDiskStepThatMayHangOnEveryDosVersion) {
    auto config = sim::builtinMachine("ibm5160");
    ASSERT_TRUE(config);
    for (auto version : {std::pair<int, int>{3, 30}, {3, 20}, {2, 11}}) {
        SCOPED_TRACE("DOS " + std::to_string(version.first) + "." + std::to_string(version.second));
        sim::EmulatorOptions options;
        options.dosVersion.major = static_cast<uint8_t>(version.first);
        options.dosVersion.minor = static_cast<uint8_t>(version.second);
        std::string standardError;
        Outcome dos = runEmulated(program_, *config, {"/FILE", "/NOPAUSE"}, nullptr, standardError, options);
        ASSERT_EQ(dos.status, 0) << dos.stopReason << standardError;
        const std::string& r = dos.report;
        size_t heading = r.find("| Part 5 of 5");
        ASSERT_NE(heading, std::string::npos);
        auto sectors = [](size_t length) { return (length + 511) / 512 * 512; };
        std::vector<size_t> expected = {sectors(r.find("\r\n", r.find("+-", heading)) + 2)};
        for (const char* label : {" - Reporting as", " - Recalibrate", " - Seek to cylinder 5",
                                  " - Read first sector on cyl 5", " - Seek to cylinder 0", " - Read first sector on cyl 0"})
            expected.push_back(sectors(r.rfind("\r\n", r.find(label)) + 2));
        EXPECT_EQ(dos.commits, expected);
    }
    // With pauses, one more at each (sections 2 and 3 end in one).
    Case paused;
    paused.name = "pauses";
    paused.switches = {"/FILE"};
    paused.configure = [](sim::MachineConfig& m) { m.keys = "abcdefghij"; };
    expectSame(paused, [](const Outcome& o) {
        ASSERT_EQ(o.commits.size(), 9u);
        size_t heading = o.report.find("| Part 5 of 5");
        for (int i = 0; i < 2; ++i) EXPECT_LT(o.commits[i], heading);
    });
}

// The command line end to end: the same options give the same terminal
// output, report file and status, with the keys from standard input.
TEST_F(DosBuild, TheProgramWithDosProgramMatchesItsNativeRun) {
    const std::vector<std::string> run = {"--fast", "--clock", "2025-10-05 14:03:06", "--cpu", "v20", "--fail", "02@5=10",
                                          "/FILE",  "/HD1"};
    std::vector<std::string> emulated = {"--dos-program", path_};
    emulated.insert(emulated.end(), run.begin(), run.end());
    auto native = testing_support::runProgram(run, "abcdef");
    auto dos = testing_support::runProgram(emulated, "abcdef");
    EXPECT_EQ(native.status, 0) << native.err;
    EXPECT_EQ(dos.status, native.status) << dos.err;
    EXPECT_EQ(dos.err, "");
    EXPECT_TRUE(dos.reportFileExists);
    EXPECT_EQ(difference(lines(dos.reportFile), lines(native.reportFile)), "");
    EXPECT_EQ(difference(lines(dos.out), lines(native.out)), "");
}

}  // namespace
