// The built program when its surroundings fail or its input files are not
// what they should be: one line on standard error and a status, never a
// crash, a hang or a silent end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>

#include "tests/support.h"

using testing_support::makeTempDir;
using testing_support::runProgram;
using testing_support::writeFile;

namespace {

// The clock is fixed so that two runs write the same report, which lets the full disk test compare
// a cut file with a whole one byte by byte.
const std::vector<std::string> kFileRun = {"--fast", "--clock", "2025-10-05 14:03:06", "/FILE", "/NOPAUSE"};

// Counting line feeds catches a second message as well as a missing end of line. A search
// backwards from position 0 can match only at the very start, so the prefix must open the line.
void expectOneErrorLine(const testing_support::ProgramResult& r, int status, const std::string& what) {
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("hdcprobe: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
}

// The descriptor must still be open when this is called. Were it closed, open could return that
// very number, and the final close would shut it again.
void toDevice(int fd, const char* device) {
    int d = open(device, O_WRONLY);
    dup2(d, fd);
    close(d);
}

TEST(Faults, ReportFileOnAFullDiskKeepsWhatWasWritten) {
    auto whole = runProgram(kFileRun);
    ASSERT_EQ(whole.status, 0) << whole.err;
    constexpr rlim_t limit = 1000;
    // A report within the limit would never hit it, and the run below would then prove nothing.
    ASSERT_GT(whole.reportFile.size(), limit);
    // A file-size limit stands for the full disk. The screen goes to a
    // device, which the limit does not touch.
    auto r = runProgram(kFileRun, "", "", [] {
        toDevice(1, "/dev/null");
        struct rlimit rl {
            limit, limit
        };
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    // A write beyond the limit also raises SIGXFSZ, which by default ends the process. A plain
    // status of 1 with a message shows that the program got past the signal and saw the error.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdcprobe: cannot write HDCPROBE.TXT: File too large\n");
    EXPECT_EQ(r.reportFile, whole.reportFile.substr(0, limit));
}

TEST(Faults, ReportFileInADirectoryThatCannotBeWritten) {
    std::string dir = makeTempDir();
    // These are made while the directory can still be written. Once its mode is 0555, an existing
    // file can still be opened for writing, but an ordinary user can create no new one.
    for (const char* f : {"/.stdin", "/.stdout", "/.stderr"}) writeFile(dir + f, {});
    // Root writes anywhere: the program then runs as nobody. Nobody may not
    // reach the build (a clone in root's home or in a folder of mode 0700),
    // so it runs a copy that anyone may run, opened while still root.
    const bool root = geteuid() == 0;
    const passwd* nobody = getpwnam("nobody");
    ASSERT_TRUE(!root || nobody != nullptr);
    const std::string copy = dir + "/hdcprobe";
    {
        // The inner block closes both streams before the copy is run. A file that is still open
        // for writing cannot be executed and would fail with ETXTBSY.
        std::ifstream from(HDCPROBE_BINARY, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
        ASSERT_TRUE(from && to) << "cannot copy " HDCPROBE_BINARY " to " << copy;
    }
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const std::vector<std::string> args = {"--fast", "/FILE", "/NOPAUSE"};
    // For an ordinary user the function returns and the program is started in the usual way. For
    // root it never returns: it either becomes the program or exits with 126 or 127.
    auto r = runProgram(args, "", dir, [&] {
        if (!root) return;
        int program = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        // The order matters. The copy is opened first, while root can still reach it, and the
        // groups are changed before the user, because after setuid the process may no longer
        // change them.
        if (program < 0 || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(126);
        std::vector<char*> argv = {const_cast<char*>(HDCPROBE_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Returns only on failure, so reaching the next line means that the program did not start.
        fexecve(program, argv.data(), environ);
        _exit(127);
    });
    // Done before the ASSERT, which may leave the test, so that the directory can be written again
    // in either case.
    chmod(dir.c_str(), 0755);
    ASSERT_EQ(r.status, 3) << "126: could not become nobody; 127: nobody cannot run the program\n" << r.err;
    EXPECT_EQ(r.err, "hdcprobe: cannot create HDCPROBE.TXT: Permission denied\n");
    EXPECT_FALSE(r.reportFileExists);
    // The expected ending is 28 characters and two line feeds. A shorter output would make the
    // start position below wrap round.
    ASSERT_GE(r.out.size(), 30u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 30), "to a file named HDCPROBE.TXT\n\n") << "nothing of the erased prompt";
}

TEST(Faults, StandardOutputClosedOrFull) {
    struct Case {
        std::function<void()> setUp;
        const char* reason;
    };
    const Case outputs[] = {
        {[] { close(1); }, "Bad file descriptor"},
        {[] { toDevice(1, "/dev/full"); }, "No space left on device"},
    };
    std::string rom = makeTempDir() + "/rom.bin";
    // The file must exist and be readable, so that --identify fails on its output with status 1
    // and not on its input.
    writeFile(rom, std::vector<uint8_t>(8192, 0x90));
    const std::vector<std::vector<std::string>> runs = {
        {"--fast", "/NOPAUSE"}, {"--fast", "/FILE", "/NOPAUSE"}, {"--help"}, {"--version"}, {"--list-machines"},
        {"--identify", rom}};
    for (const Case& c : outputs) {
        for (const auto& args : runs) {
            SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : "") + ": " + c.reason);
            auto r = runProgram(args, "", "", c.setUp);
            expectOneErrorLine(r, 1, std::string("cannot write to standard output: ") + c.reason);
            EXPECT_FALSE(r.reportFileExists) << "the banner comes first and fails first";
        }
    }
}

TEST(Faults, StandardOutputIntoAPipeWhoseReaderIsGoneEndsQuietly) {
    // As under "| head": the tool ends by SIGPIPE, without a word.
    auto closedPipe = [] {
        int ends[2];
        if (pipe(ends) != 0) _exit(125);
        // With the read end left open, the writes would go into the pipe and no SIGPIPE would be
        // raised.
        close(ends[0]);
        dup2(ends[1], 1);
        close(ends[1]);
    };
    const std::vector<std::vector<std::string>> runs = {{"--fast", "/NOPAUSE"},
                                                        {"--fast", "/FILE", "/NOPAUSE"},
                                                        {"--help"},
                                                        {"--list-machines"}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        auto r = runProgram(args, "", "", closedPipe);
        // Death by a signal is reported the way a shell does it, as 128 plus the signal's number.
        EXPECT_EQ(r.status, 128 + SIGPIPE);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Faults, ImageFilesAtTheEdgesOfTheirPlace) {
    std::string dir = makeTempDir();
    struct Case {
        std::vector<std::string> options;  // the file's path is appended
        size_t size;
        int status;
    };
    // The option ROM's space from C8000h up to F0000h is 28000h, or 163840 bytes. Images for
    // either ROM may be shorter than their space but not empty. A disk image must match its
    // geometry exactly: 1,1,1 is a single sector of 512 bytes.
    const size_t bios = 131072, optionRom = 0xF0000 - 0xC8000;
    const Case cases[] = {
        {{"--bios"}, 0, 2},
        {{"--bios"}, 1, 0},
        {{"--bios"}, bios, 0},
        {{"--bios"}, bios + 1, 2},
        {{"--option-rom"}, 0, 2},
        {{"--option-rom"}, 1, 0},
        {{"--option-rom"}, optionRom, 0},
        {{"--option-rom"}, optionRom + 1, 2},
        {{"--geometry", "1,1,1", "--disk-image"}, 0, 2},
        {{"--geometry", "1,1,1", "--disk-image"}, 1, 2},
        {{"--geometry", "1,1,1", "--disk-image"}, 512, 0},
        {{"--geometry", "1,1,1", "--disk-image"}, 513, 2},
    };
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        std::string path = dir + "/image-" + std::to_string(c.size) + ".bin";
        std::vector<uint8_t> bytes(c.size);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        writeFile(path, bytes);
        std::vector<std::string> args = c.options;
        // The path must come directly after the last option, which takes it as its value; the
        // general options follow.
        args.push_back(path);
        args.insert(args.end(), {"--fast", "/NOPAUSE"});
        SCOPED_TRACE(c.options.back() + " of " + std::to_string(c.size) + " bytes");
        auto r = runProgram(args);
        if (c.status == 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            // Nothing but the line on where parts 3 to 5 come from.
            const std::string note = "hdcprobe: note: part";
            // If the note is there, its line is cut off and the rest must be empty; without it,
            // the whole of standard error must be.
            EXPECT_EQ(r.err.rfind(note, 0) == 0 ? r.err.substr(r.err.find('\n') + 1) : r.err, "");
            EXPECT_NE(r.out.find("+-----"), std::string::npos) << "the report ran";
        } else {
            expectOneErrorLine(r, 2, path);
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(Faults, ProfilesThatAreNoMachine) {
    std::string dir = makeTempDir();
    std::mt19937 rng(11);
    std::vector<uint8_t> binary(4096);
    for (auto& b : binary) b = static_cast<uint8_t>(rng());
    // Makes sure that the file holds a zero byte, whatever the generator gave.
    binary[100] = 0;
    std::string deep;
    // Makes one dotted key with 100000 levels on a single line. A reader that recursed for each
    // level without a limit could use up its stack.
    for (int i = 0; i < 100000; ++i) deep += "a.";
    deep += "b = 1\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* what;
    };
    const Case cases[] = {
        {"empty.toml", {}, "the profile is empty"},
        {"binary.toml", binary, "binary.toml:1:"},
        {"deep.toml", std::vector<uint8_t>(deep.begin(), deep.end()), "nest more than 64 levels deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + "/" + c.name, c.bytes);
        auto r = runProgram({"--machine", dir + "/" + c.name, "--fast", "/NOPAUSE"});
        expectOneErrorLine(r, 2, c.what);
        EXPECT_EQ(r.out, "");
    }
    // A device that never ends is refused after a bounded read.
    auto r = runProgram({"--machine", "/dev/zero"});
    // The limit itself is left out of the expected text, so it can change without touching this
    // test.
    expectOneErrorLine(r, 2, "/dev/zero: larger than");
}

}  // namespace
