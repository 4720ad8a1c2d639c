// The emulated processor inside the simulated PC, on small .COM programs
// given as bytes: what each family refuses, FLAGS, the memory map, the
// services a DOS program reaches, and how a run is stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include "emulator/dosprogram.h"
#include "emulator/emulator.h"
#include "tests/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Ends the program with AL as its exit code.
const Bytes kExitWithAl = {0xB4, 0x4C, 0xCD, 0x21};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct EmulatedRun {
    explicit EmulatedRun(sim::CpuFamily family = sim::CpuFamily::i8088) : pc(config(family)) {
        pc.clock.setFast(true);
        pc.report.keepInMemory();
        pc.console.setOutputString(&out);
    }
    static sim::MachineConfig config(sim::CpuFamily family) {
        sim::MachineConfig c = testing_support::defaultMachine();
        c.cpu = family;
        c.clock = sim::DateTime{2025, 10, 5, 23, 59, 59};
        return c;
    }
    sim::EmulatorResult run(const Bytes& code, uint64_t limit = 1000000, sim::EmulatorOptions options = {}) {
        std::string reason;
        auto program = sim::parseDosProgram(code, "TEST.COM", reason);
        EXPECT_TRUE(program) << reason;
        options.maxInstructions = limit;
        options.standardError = &err;
        return sim::runDosProgram(pc, *program, "", options);
    }
    sim::Pc pc;
    std::string out, err;
};

TEST(Emulator, EachFamilyRunsOnlyItsOwnInstructions) {
    using F = sim::CpuFamily;
    struct Case {
        Bytes code;  // at 0700:0101, after a NOP
        F family;
        std::string refusal;  // empty: runs to its end
    } cases[] = {
        {{0x68, 0x34, 0x12, 0x58}, F::i8088, "opcode 68h at 0700:0101 is not an instruction of the 8088"},
        {{0x68, 0x34, 0x12, 0x58}, F::i8086, "opcode 68h at 0700:0101 is not an instruction of the 8086"},
        {{0x68, 0x34, 0x12, 0x58}, F::v20, ""},
        {{0x68, 0x34, 0x12, 0x58}, F::i80188, ""},
        {{0xC1, 0xE0, 0x03}, F::i8088, "opcode C1h at 0700:0101 is not an instruction of the 8088"},
        {{0xC1, 0xE0, 0x03}, F::v30, ""},
        {{0x60, 0x61}, F::i8086, "opcode 60h at 0700:0101 is not an instruction of the 8086"},
        {{0x60, 0x61}, F::i80186, ""},
        {{0x0F, 0xA2}, F::v20, "opcode 0F A2h at 0700:0101 is not an instruction of the V20"},
        {{0x0F, 0x01, 0xE0}, F::i8088, "opcode 0F 01h at 0700:0101 is not an instruction of the 8088"},
        {{0x0F, 0x01, 0xE0}, F::i80286, ""},
        // A segment override before a 32-bit operand prefix.
        {{0x2E, 0x66, 0x90}, F::i80286, "opcode 66h at 0700:0101 is not an instruction of the 80286"},
        {{0x2E, 0x66, 0x90}, F::i80386, ""},
        {{0x2E, 0x26, 0x90}, F::i8088, ""},
    };
    for (const Case& c : cases) {
        EmulatedRun r(c.family);
        auto result = r.run(Bytes{0x90} + c.code + Bytes{0xB0, 0x07} + kExitWithAl);
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(result.stopReason, c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(result.exitCode, 7);
        }
    }
}

TEST(Emulator, FlagsBits12To15BehaveAsTheFamilysDo) {
    // PUSHF, POP AX; write 0FFFh | 7000h... then read back: AL gets the
    // high nibble that survived a write of 0 and of 7000h.
    // clang-format off
    const Bytes probe = {
        0x31, 0xC0, 0x50, 0x9D, 0x9C, 0x58,  // FLAGS := 0, AX := FLAGS
        0x88, 0xE3,                          // BL := AH
        0xB8, 0x00, 0x70, 0x50, 0x9D, 0x9C, 0x58,  // FLAGS := 7000h, AX := FLAGS
        0x88, 0xE7,                          // BH := AH
        0x88, 0xD8, 0x24, 0xF0,              // AL := BL & F0h
        0xB1, 0x04, 0xD2, 0xE8,              // AL >>= 4
        0x80, 0xE7, 0xF0, 0x08, 0xF8,        // AL |= BH & F0h
    };
    // clang-format on
    using F = sim::CpuFamily;
    const std::pair<F, int> cases[] = {{F::i8088, 0xFF}, {F::v30, 0xFF}, {F::i80286, 0x00}, {F::i80386, 0x70}};
    for (auto [family, expected] : cases) {
        EmulatedRun r(family);
        auto result = r.run(probe + kExitWithAl);
        ASSERT_EQ(result.stopReason, "");
        EXPECT_EQ(result.exitCode, expected) << sim::cpuFamilyName(family);
    }
}

TEST(Emulator, RomIgnoresWritesAndAddressesWrapAt1Mb) {
    EmulatedRun r;
    uint8_t biosByte = r.pc.memory.read(0xFFFF0);
    // F000:FFF0 := ~byte; AL := F000:FFF0. Then FFFF:0010 is 0000:0000.
    auto result = r.run({0xB8, 0x00, 0xF0, 0x8E, 0xD8, 0xA0, 0xF0, 0xFF, 0xF6, 0xD0, 0xA2, 0xF0, 0xFF,
                         0xA0, 0xF0, 0xFF, 0xB8, 0xFF, 0xFF, 0x8E, 0xC0, 0x26, 0xC6, 0x06, 0x10, 0x00,
                         0x5A, 0xB8, 0x00, 0x00, 0x8E, 0xD8, 0xA0, 0x00, 0x00, 0xB4, 0x4C, 0xCD, 0x21});
    ASSERT_EQ(result.stopReason, "");
    EXPECT_EQ(result.exitCode, 0x5A);
    EXPECT_EQ(r.pc.memory.read(0xFFFF0), biosByte);
    EXPECT_EQ(r.pc.memory.read(0), 0x5A);
}

TEST(Emulator, StopsOnWhatIsNotProvided) {
    struct Case {
        Bytes code;
        std::string reason;
    } cases[] = {
        {{0xB4, 0x4B, 0xCD, 0x21}, "INT 21h function 4Bh is not provided (at 0700:0102)"},
        {{0xCD, 0x15}, "INT 15h is not provided (at 0700:0100)"},
        {{0xB4, 0x00, 0xCD, 0x10}, "INT 10h function 00h is not provided (at 0700:0102)"},
        {{0xE4, 0x60}, "IN from port 0060h at 0700:0100: port I/O is not provided"},
        {{0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26, 0xA3, 0x10, 0x00},  // a cell away from the cursor
         "a write into the text buffer at row 1, column 9 is not provided (only at the cursor, row 1, column 1, "
         "or at the start of its row or of a row a scroll freed below it)"},
        {{0xF4}, "HLT at 0700:0100: the program halted the processor"},
        {{0xEB, 0xFE}, "stopped after 1000 instructions (the limit, see --max-instructions) at 0700:0100"},
    };
    for (const Case& c : cases) {
        EmulatedRun r;
        EXPECT_EQ(r.run(c.code, 1000).stopReason, c.reason);
    }
    // A vector the program set itself is taken.
    EmulatedRun r;
    auto result = r.run({0xB8, 0x15, 0x25, 0xBA, 0x0E, 0x01, 0xCD, 0x21,  // INT 15h -> 0700:010E
                         0xCD, 0x15, 0xB4, 0x4C, 0xCD, 0x21,              // INT 15h, exit AL
                         0xB0, 0x2A, 0xCF});                              // AL := 2Ah, IRET
    EXPECT_EQ(result.stopReason, "");
    EXPECT_EQ(result.exitCode, 0x2A);
}

TEST(Emulator, TickCountMovesWhilePolledAndWrapsAtMidnight) {
    // The clock starts at 23:59:59: compare the tick word with itself 40
    // times (each look finds the next tick), then give the midnight flag
    // as the exit code.
    EmulatedRun r;
    auto result = r.run({0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xB9, 0x28, 0x00,  // DS := 40h, CX := 40
                         0xA1, 0x6C, 0x00,                                // AX := ticks
                         0x3B, 0x06, 0x6C, 0x00, 0x74, 0xFA,              // wait for a change
                         0xE2, 0xF5,                                      // 40 times
                         0xA0, 0x70, 0x00, 0xB4, 0x4C, 0xCD, 0x21});
    ASSERT_EQ(result.stopReason, "");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NEAR(static_cast<double>(r.pc.clock.delayedMs()), 80 * 54.9254, 55);
    sim::DateTime now = r.pc.clock.now();
    EXPECT_EQ(now.day, 6);
    EXPECT_EQ(now.hour, 0);
}

TEST(Emulator, ConsoleFromTheBiosCallsOfTheDosBuild) {
    // 'A' in light red (09h then 0Eh), CR LF, "B", clear to end of line.
    EmulatedRun r;
    auto result = r.run({0xB4, 0x09, 0xB0, 0x41, 0xB3, 0x0C, 0xB9, 0x01, 0x00, 0xB7, 0x00,
                         0xCD, 0x10, 0xB4, 0x0E, 0xCD, 0x10,                                // teletype 'A'
                         0xB8, 0x0D, 0x0E, 0xCD, 0x10, 0xB8, 0x0A, 0x0E, 0xCD, 0x10,        // CR LF
                         0xB8, 0x42, 0x09, 0xB3, 0x07, 0xCD, 0x10, 0xB4, 0x0E, 0xCD, 0x10,  // 'B'
                         0xB8, 0x20, 0x09, 0xB9, 0x4F, 0x00, 0xCD, 0x10,                    // 79 blanks
                         0xB0, 0x00, 0xB4, 0x4C, 0xCD, 0x21});
    ASSERT_EQ(result.stopReason, "");
    const sim::Screen& s = r.pc.console.screen();
    EXPECT_EQ(s.rowText(0), "A");
    EXPECT_EQ(s.cell(0, 0).color, 12);
    EXPECT_EQ(s.rowText(1), "B");
    EXPECT_EQ(s.cell(1, 0).color, 7);
    EXPECT_EQ(s.cursorRow(), 1);
    EXPECT_EQ(s.cursorColumn(), 1);
    EXPECT_EQ(r.out, "A\nB\x1b[K");
}

TEST(Emulator, ConsoleFromTheTextBuffer) {
    // "A" light red and "B" as words into B800h, the cursor to the next row,
    // "C", the cursor back to the row's start, "E" over the "C"; the CGA's
    // status port answers.
    EmulatedRun r;
    auto result = r.run({0xB8, 0x00, 0xB8, 0x8E, 0xC0,                          // ES := B800h
                         0xB8, 0x41, 0x0C, 0x26, 0xA3, 0x00, 0x00,              // 'A' at 0, 0
                         0xB8, 0x42, 0x07, 0x26, 0xA3, 0x02, 0x00,              // 'B' at 0, 1
                         0xB4, 0x02, 0xB7, 0x00, 0xBA, 0x00, 0x01, 0xCD, 0x10,  // cursor 1, 0
                         0xB8, 0x43, 0x07, 0x26, 0xA3, 0xA0, 0x00,              // 'C' at 1, 0
                         0xB4, 0x02, 0xBA, 0x00, 0x01, 0xCD, 0x10,              // cursor 1, 0 again
                         0xB8, 0x45, 0x07, 0x26, 0xA3, 0xA0, 0x00,              // 'E' at 1, 0
                         0xBA, 0xDA, 0x03, 0xEC, 0xEC,                          // status port twice
                         0xB0, 0x00, 0xB4, 0x4C, 0xCD, 0x21});
    ASSERT_EQ(result.stopReason, "");
    const sim::Screen& s = r.pc.console.screen();
    EXPECT_EQ(s.rowText(0), "AB");
    EXPECT_EQ(s.cell(0, 0).color, 12);
    EXPECT_EQ(s.cell(0, 1).color, 7);
    EXPECT_EQ(s.rowText(1), "E");
    EXPECT_EQ(s.cursorRow(), 1);
    EXPECT_EQ(s.cursorColumn(), 1);
    EXPECT_EQ(r.out, "AB\nC\rE");
}

TEST(Emulator, ATextBufferRowFilledToItsEndWrapsOnce) {
    // 80 cells of "A" (REP STOSW) fill row 1: the console goes to row 2
    // itself, so the program's move there changes nothing; "B" follows.
    EmulatedRun r;
    auto result = r.run({0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, 0x50, 0x00,  // ES:DI = B800:0000, 80
                         0xB8, 0x41, 0x07, 0xF3, 0xAB,                                // the row of "A"
                         0xB4, 0x02, 0xB7, 0x00, 0xBA, 0x00, 0x01, 0xCD, 0x10,        // cursor 1, 0
                         0xB8, 0x42, 0x07, 0xAB,                                      // "B" at 1, 0
                         0xB0, 0x00, 0xB4, 0x4C, 0xCD, 0x21});
    ASSERT_EQ(result.stopReason, "");
    const sim::Screen& s = r.pc.console.screen();
    EXPECT_EQ(s.rowText(0), std::string(80, 'A'));
    EXPECT_EQ(s.rowText(1), "B");
    EXPECT_EQ(s.rowText(2), "");
    EXPECT_EQ(s.cursorRow(), 1);
}

TEST(Emulator, AScrollOfSeveralRowsFreesThemForTheTextBuffer) {
    // From the bottom row "A", the screen up three rows (AL=3), then "B"
    // into the first row freed, the second left blank, "C" into the last,
    // and the cursor after it.
    EmulatedRun r;
    auto result = r.run({0xB9, 0x18, 0x00, 0xB8, 0x0A, 0x0E, 0xCD, 0x10, 0xE2, 0xF9,  // 24 line feeds
                         0xB8, 0x00, 0xB8, 0x8E, 0xC0,                                // ES := B800h
                         0xB8, 0x41, 0x07, 0x26, 0xA3, 0x00, 0x0F,                    // 'A' at 24, 0
                         0xB8, 0x03, 0x06, 0xB7, 0x07, 0x31, 0xC9, 0xBA, 0x4F, 0x18,  // AX=0603h, BH=07h
                         0xCD, 0x10,                                                  // CX=0, DX=184Fh
                         0xB8, 0x42, 0x07, 0x26, 0xA3, 0xC0, 0x0D,                    // 'B' at 22, 0
                         0xB8, 0x43, 0x0C, 0x26, 0xA3, 0x00, 0x0F,                    // 'C' at 24, 0
                         0xB4, 0x02, 0xB7, 0x00, 0xBA, 0x01, 0x18, 0xCD, 0x10,        // cursor 24, 1
                         0xB0, 0x00, 0xB4, 0x4C, 0xCD, 0x21});
    ASSERT_EQ(result.stopReason, "");
    const sim::Screen& s = r.pc.console.screen();
    EXPECT_EQ(s.rowText(21), "A");
    EXPECT_EQ(s.rowText(22), "B");
    EXPECT_EQ(s.rowText(23), "");
    EXPECT_EQ(s.rowText(24), "C");
    EXPECT_EQ(s.cell(24, 0).color, 12);
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(s.cursorColumn(), 1);
    EXPECT_EQ(r.out, std::string(24, '\n') + "A\nB\n\nC");
}

TEST(Emulator, ReportFileAndStandardErrorThroughDos) {
    EmulatedRun r;
    // Create HDCPROBE.TXT, write "hi" to it and "oops" to handle 2, close.
    Bytes code = {0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x30, 0x01, 0xCD, 0x21,  // create DS:0130
                  0x89, 0xC3, 0xB4, 0x40, 0xB9, 0x02, 0x00, 0xBA, 0x3D, 0x01, 0xCD, 0x21, 0xB4, 0x3E, 0xCD, 0x21, 0xB4, 0x40,
                  0xBB, 0x02, 0x00, 0xB9, 0x04, 0x00, 0xBA, 0x3F, 0x01, 0xCD, 0x21, 0xB0, 0x00, 0xB4, 0x4C, 0xCD, 0x21};
    code.resize(0x30, 0x90);
    for (char c : std::string("HDCPROBE.TXT")) code.push_back(static_cast<uint8_t>(c));
    code.push_back(0);
    for (char c : std::string("hioops")) code.push_back(static_cast<uint8_t>(c));
    auto result = r.run(code);
    ASSERT_EQ(result.stopReason, "");
    EXPECT_EQ(r.pc.report.contents(), "hi");
    EXPECT_FALSE(r.pc.report.isOpen());
    EXPECT_EQ(r.err, "oops");
}

// A create on a disk that cannot be written, as each DOS answers it: the
// program's own INT 24h handler (its answer in AL) or DOS's prompt and a
// key. The program ends with AL of the create: the handle, or the error.
TEST(Emulator, ACriticalErrorIsAnsweredAsDosAnswersIt) {
    const Bytes create = {0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x00, 0x00, 0xBB, 0x34, 0x12, 0xCD, 0x21,  // BX := 1234h
                          0x81, 0xFB, 0x34, 0x12, 0x74, 0x02, 0xB0, 0xEE};                         // AL := EEh if BX changed
    auto program = [&](int answer) {
        // answer < 0: DOS's own handler; else INT 24h -> MOV BX,0; MOV AL,answer; IRET.
        Bytes code;
        if (answer >= 0) code = {0xB8, 0x24, 0x25, 0xBA, 0x40, 0x01, 0xCD, 0x21};
        code = code + create + kExitWithAl;
        code.resize(0x40, 0x90);
        code = code + Bytes{0x31, 0xDB, 0xB0, static_cast<uint8_t>(answer), 0xCF};
        code.resize(0x50, 0x90);
        for (char c : std::string("HDCPROBE.TXT")) code.push_back(static_cast<uint8_t>(c));
        code.push_back(0);
        uint16_t name = 0x150, at = answer >= 0 ? 8 : 0;
        code[at + 5] = static_cast<uint8_t>(name);
        code[at + 6] = static_cast<uint8_t>(name >> 8);
        return code;
    };
    using Disk = sim::DosFile::Disk;
    const std::string stuck =
        "DOS asks \"Abort, Retry, Ignore?\" (Write protect error writing drive C) and no key is left to answer it";
    struct Case {
        int major, minor;
        Disk disk;
        int answer;        // the handler's, or -1
        std::string keys;  // for DOS's prompt
        int exitCode;      // -1: aborted
        std::string stop;
        int prompts;  // DOS's questions on the screen
    } cases[] = {
        {2, 11, Disk::writeProtected, 0, "", 5, "", 0},     // Ignore: a handle, no file
        {3, 30, Disk::writeProtected, 3, "", 0x13, "", 0},  // Fail: the extended error
        {3, 30, Disk::notReady, 3, "", 0x15, "", 0},
        {2, 11, Disk::writeProtected, 3, "", -1, "", 0},  // no Fail before 3.1: Abort
        {2, 11, Disk::writeProtected, 2, "", -1, "", 0},
        {2, 11, Disk::writeProtected, -1, "xri", 5, "", 3},  // a key that is no answer, Retry, Ignore
        {2, 11, Disk::writeProtected, -1, "a", -1, "", 1},
        {2, 11, Disk::writeProtected, -1, "f", 0, stuck, 2},
        {3, 30, Disk::notReady, -1, "F", 0x15, "", 1},
        {3, 30, Disk::ready, -1, "", 5, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " answer " + std::to_string(c.answer)
                     + " keys '" + c.keys + "'");
        EmulatedRun r;
        r.pc.report.setDisk(c.disk);
        r.pc.keyboard.addScript(c.keys);
        sim::EmulatorOptions options;
        options.dosVersion.major = static_cast<uint8_t>(c.major);
        options.dosVersion.minor = static_cast<uint8_t>(c.minor);
        auto result = r.run(program(c.answer), 100000, options);
        EXPECT_EQ(result.stopReason, c.stop);
        if (!c.stop.empty()) continue;
        EXPECT_EQ(result.aborted, c.exitCode < 0);
        if (c.exitCode >= 0) {
            EXPECT_EQ(result.exitCode, c.exitCode);
        }
        std::string screen;
        for (const std::string& line : r.pc.console.screen().transcript()) screen += line + "\n";
        size_t prompts = 0;
        for (size_t at = screen.find("Abort, Retry"); at != std::string::npos; at = screen.find("Abort, Retry", at + 1))
            ++prompts;
        EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << screen;
        if (c.prompts > 0) {
            const char* error = c.disk == Disk::notReady ? "Not ready error writing drive C"
                                                         : "Write protect error writing drive C";
            EXPECT_NE(screen.find(error), std::string::npos) << screen;
        }
        EXPECT_EQ(r.pc.report.created(), c.disk == Disk::ready);
    }
}

TEST(DosProgram, FilesThatAreNoProgramAreRefused) {
    Bytes mz(64, 0);
    mz[0] = 'M';
    mz[1] = 'Z';
    mz[4] = 1;   // one page
    mz[2] = 64;  // of 64 bytes
    mz[8] = 2;   // 32-byte header
    Bytes cutShort = mz;
    cutShort[4] = 2;
    Bytes huge = mz;
    huge[0x0A] = 0xFF;  // needs 1 MB more
    huge[0x0B] = 0xFF;
    Bytes badRelocation = mz;
    badRelocation[6] = 1;
    badRelocation[0x18] = 28;
    badRelocation[28] = 0xF0;
    struct Case {
        Bytes file;
        std::string name, reason;  // empty reason: accepted
    } cases[] = {
        {{0x90}, "x.bin", "not a DOS program (no MZ header, and not named .COM)"},
        {{}, "x.com", "an empty .COM file is not a program"},
        {Bytes(65279, 0x90), "X.COM", "too large for a .COM program (65279 bytes, at most 65278)"},
        {Bytes(65278, 0x90), "X.COM", ""},
        {{'M', 'Z', 0, 0}, "x.exe", "not a DOS program (its MZ header is cut short)"},
        {cutShort, "x.exe", "not a DOS program (its MZ header does not match the file: 64 bytes)"},
        {huge, "x.exe", "does not fit below A0000h (needs 1048592 bytes, 626432 are free)"},
        {badRelocation, "x.exe", "not a DOS program (a relocation points outside its image)"},
        {mz, "x.exe", ""},
    };
    for (const Case& c : cases) {
        std::string reason;
        auto p = sim::parseDosProgram(c.file, c.name, reason);
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(p.has_value(), c.reason.empty()) << c.name;
    }
}

// Only the start of a large file is read; the messages still give its size.
TEST(DosProgram, ALargeFileIsToldByItsRealSize) {
    std::string dir = testing_support::makeTempDir();
    for (uint64_t size : {800000ull, 2000000ull, 4ull << 30}) {
        const std::string path = dir + "/BIG" + std::to_string(size) + ".COM";
        testing_support::writeFile(path, {0x90});
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);  // sparse
        auto r = testing_support::runProgram({"--dos-program", path});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "hdcprobe: --dos-program '" + path + "': too large for a .COM program (" + std::to_string(size)
                             + " bytes, at most 65278)\n");
    }
    // On a pipe the size is not known: only that it is too much.
    auto piped = testing_support::runProgram({"--dos-program", "/dev/zero"});
    EXPECT_EQ(piped.err, "hdcprobe: --dos-program '/dev/zero': too large: over 720896 bytes, more than fits below A0000h\n");
    // An EXE whose header rightly claims 1,024,000 bytes: 2000 pages.
    Bytes exe(1024000, 0);
    exe[0] = 'M';
    exe[1] = 'Z';
    exe[4] = 2000 & 0xFF;
    exe[5] = 2000 >> 8;
    exe[8] = 2;
    testing_support::writeFile(dir + "/BIG.EXE", exe);
    auto r = testing_support::runProgram({"--dos-program", dir + "/BIG.EXE"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "hdcprobe: --dos-program '" + dir
                         + "/BIG.EXE': does not fit below A0000h (needs 1023968 bytes, 626432 are free)\n");
}

TEST(DosProgram, TheBuiltProgramRefusesBadFilesBeforeShowingAnything) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/notes.txt", {'h', 'i'});
    testing_support::writeFile(dir + "/RUN.COM", {0xB4, 0x4B, 0xCD, 0x21});
    auto bad = testing_support::runProgram({"--dos-program", dir + "/notes.txt"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "hdcprobe: --dos-program '" + dir + "/notes.txt': not a DOS program (no MZ header, and not named .COM)\n");
    auto missing = testing_support::runProgram({"--dos-program", dir + "/none.exe"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "hdcprobe: --dos-program '" + dir + "/none.exe': cannot be read\n");
    auto stopped = testing_support::runProgram({"--dos-program", dir + "/RUN.COM"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err, "hdcprobe: INT 21h function 4Bh is not provided (at 0700:0102)\n");
    auto limit = testing_support::runProgram({"--max-instructions", "0", "--dos-program", dir + "/RUN.COM"});
    EXPECT_EQ(limit.status, 2);
}

}  // namespace
