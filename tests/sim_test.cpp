// The simulated PC as the probe sees it through the machine services.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <random>

#include "machine/interrupts.h"
#include "machine/machine.h"
#include "run/switches.h"
#include "profiles/machines.h"
#include "sim/cpu.h"
#include "sim/pc.h"
#include "sim/dosfile.h"
#include "sim/standin.h"
#include "tests/support.h"

namespace {

// The machine services reach the simulated PC through the pointer given to sim::install. TearDown
// takes that pointer back before the fixture destroys pc, so no later test can work on a machine
// that is gone.
class SimulatedPc : public ::testing::Test {
protected:
    // May be called again within one test: the new Pc replaces the old, and sim::install then
    // points the services at it.
    void install(const sim::MachineConfig& config) {
        pc = std::make_unique<sim::Pc>(config);
        sim::install(pc.get());
    }
    void TearDown() override { sim::install(nullptr); }
    std::unique_ptr<sim::Pc> pc;
};

TEST_F(SimulatedPc, MemoryMap) {
    sim::MachineConfig m;
    // The image has to end at FFFFFh whatever its size: 100000h - 100 = FFF9Ch. The odd last byte
    // tells the image's end from its start.
    m.bios = std::vector<uint8_t>(100, 0x11);
    m.bios.back() = 0x22;
    // Only three bytes are fitted although the size byte 04h announces 4 * 512 = 2048, so offset 3
    // already reads as an empty bus. The word at 0 is AA55h because the low byte comes first.
    m.optionRom = {0x55, 0xAA, 0x04};
    install(m);
    EXPECT_EQ(readMemByte(0x9000, 0xFFFF), 0x00) << "RAM reads 0";
    EXPECT_EQ(readMemByte(0xA000, 0x0000), 0xFF) << "nothing fitted reads FFh";
    EXPECT_EQ(readMemByte(0xC800, 0x0003), 0xFF);
    EXPECT_EQ(readMemWord(0xC800, 0x0000), 0xAA55);
    EXPECT_EQ(readMemByte(0xFFFF, 0x000F), 0x22) << "the BIOS's last byte is at FFFFFh";
    EXPECT_EQ(readMemByte(0xF000, 0xFF9C), 0x11) << "a 100-byte BIOS starts at FFF9Ch";
    EXPECT_EQ(readMemByte(0xF000, 0xFF9B), 0xFF);
    // 20-bit wrap: FFFF:0010 is physical 00000h, the vector table.
    EXPECT_EQ(readMemByte(0xFFFF, 0x0010), readMemByte(0x0000, 0x0000));
    // Vector 0Dh at 0000:0034.
    EXPECT_EQ(readMemWord(0x0000, 0x0034), m.int0dOffset);
    // A vector takes four bytes, offset word first: 0Dh * 4 = 34h holds the offset and 36h the
    // segment.
    EXPECT_EQ(readMemWord(0x0000, 0x0036), m.int0dSegment);
}

// Tries to clear and then to set the top four flag bits, and compares what sticks. The 8086 class
// holds them at 1, the 80286 in real mode at 0, and from the 80386 on bits 12 to 14 can be set
// while bit 15 stays 0.
TEST_F(SimulatedPc, FlagsBits12To15PerFamily) {
    struct Case {
        sim::CpuFamily cpu;
        uint16_t afterClear, afterSet;
    };
    // clang-format off
    const Case cases[] = {
        {sim::CpuFamily::i8088, 0xF000, 0xF000}, {sim::CpuFamily::i8086, 0xF000, 0xF000},
        {sim::CpuFamily::v20, 0xF000, 0xF000},   {sim::CpuFamily::v30, 0xF000, 0xF000},
        {sim::CpuFamily::i80186, 0xF000, 0xF000}, {sim::CpuFamily::i80188, 0xF000, 0xF000},
        {sim::CpuFamily::i80286, 0x0000, 0x0000}, {sim::CpuFamily::i80386, 0x0000, 0x7000},
        {sim::CpuFamily::i80486, 0x0000, 0x7000},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh machine for each family, so the flags written in one case can't reach the next.
        sim::MachineConfig m;
        m.cpu = c.cpu;
        install(m);
        // The low twelve bits are written back as read; only the bits under test change.
        writeFlags(readFlags() & 0x0FFF);
        EXPECT_EQ(readFlags() & 0xF000, c.afterClear) << sim::cpuFamilyName(c.cpu);
        writeFlags(readFlags() | 0xF000);
        EXPECT_EQ(readFlags() & 0xF000, c.afterSet) << sim::cpuFamilyName(c.cpu);
    }
}

// Blanks and tabs part the words, wherever one switch string ends and the next begins. The first
// string gives two words, the empty one none, the third one without its tab, and the last two,
// since quotes don't group: five in all.
TEST_F(SimulatedPc, CommandTailIsSplitAsDosDoes) {
    install(sim::MachineConfig());
    pc->setDosSwitches({"/FILE /hd1", "", "\t/NOPAUSE", "\"a b\""});
    EXPECT_EQ(argumentCount(), 5);
    const char* words[] = {"/FILE", "/hd1", "/NOPAUSE", "\"a", "b\""};
    // Arguments count from 1. The checks after the loop show that 0 and a number past the last
    // give an empty text, not an error.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(argumentText(static_cast<int16_t>(i + 1)) == words[i]) << i;
    EXPECT_TRUE(argumentText(6) == "");
    EXPECT_TRUE(argumentText(0) == "");
}

TEST_F(SimulatedPc, HostObjectsAreReachableAtTheirRealModeAddress) {
    install(sim::MachineConfig());
    uint8_t buffer[512] = {};
    uint16_t seg = 0, off = 0;
    // Gives a host buffer a segment and offset. The write through pc->memory must then show in the
    // host's own array and through readMemByte alike, which proves that both work on the same
    // bytes and not on a copy.
    dataAddress(buffer, sizeof buffer, seg, off);
    pc->memory.write(sim::linear(seg, off + 10), 0x5A);
    EXPECT_EQ(buffer[10], 0x5A);
    EXPECT_EQ(readMemByte(seg, static_cast<uint16_t>(off + 10)), 0x5A);
}

TEST_F(SimulatedPc, AnInterruptButTheDiskBiosStopsTheRunNamingIt) {
    install(sim::MachineConfig());
    // Throwing lets the test carry on after a fatal stop and read its message.
    pc->setFatalHandler([](const std::string& message) { throw std::runtime_error(message); });
    for (uint8_t number : {0x00, 0x10, 0x15, 0x1A, 0x21, 0xFF}) {
        RegisterBlock r{};
        // A mark to recognise: a refused call must not have touched AX.
        r.ax.x = 0x1234;
        try {
            callInterrupt(number, r);
            // Reached only if callInterrupt returns, which for these numbers is the failure.
            ADD_FAILURE() << "INT " << std::hex << int(number) << " was taken silently";
        } catch (const std::runtime_error& e) {
            char expected[80];
            std::snprintf(expected, sizeof expected, "INT %02Xh is not provided by the simulated PC (only INT 13h)", number);
            EXPECT_EQ(std::string(e.what()), expected);
        }
        EXPECT_EQ(r.ax.x, 0x1234) << "the registers stay as they were";
    }
    EXPECT_EQ(pc->disk().callCount(), 0);
    RegisterBlock r{};
    // DL = 80h names the first hard disk; AH is 0 from the empty block. The count going from 0 to
    // 1 shows that the refused interrupts never reached the disk.
    r.dx.b.l = 0x80;
    callInterrupt(intDisk, r);
    EXPECT_EQ(pc->disk().callCount(), 1);
}

// Four free bytes are enough to bring a CRC-32 to any value, so size 4 is the tightest case: the
// patch is the whole data. zlib's own crc32 is the independent judge.
TEST(StandIn, ForcedCrcMatchesZlib) {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 rng(7);
    for (size_t size : {4u, 5u, 100u, 8192u, 65536u}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        uint32_t target = static_cast<uint32_t>(rng());
        // The larger sizes put the patch inside the data, with bytes before and after it: 100
        // gives offset 33. Sizes 4 and 5 have no room for that and start at 0.
        size_t patch = size > 8 ? size / 3 : 0;
        sim::forceCrc32(data, 0, size, patch, target);
        EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(size)), target) << size;
    }
}

TEST(StandIn, DefaultMachineImages) {
    auto m = *sim::builtinMachine("ibm5160");
    ASSERT_EQ(m.bios.size(), 8192u);
    EXPECT_EQ(sim::crc32Of(m.bios.data(), 8192), 0x19F624A8u);
    // An 8192-byte BIOS starts at FE000h, so 1FFEh is FFFFEh, where a PC keeps its model byte, and
    // the date at 1FF5h is at FFFF5h.
    EXPECT_EQ(m.bios[0x1FFE], 0xFE);
    EXPECT_EQ(std::string(m.bios.begin() + 0x1FF5, m.bios.begin() + 0x1FFD), "11/08/82");
    ASSERT_EQ(m.optionRom.size(), 8192u);
    EXPECT_EQ(m.optionRom[0], 0x55);
    EXPECT_EQ(m.optionRom[1], 0xAA);
    // The size byte counts 512-byte blocks: 10h * 512 = 8192, the size of the image.
    EXPECT_EQ(m.optionRom[2], 0x10);
    EXPECT_EQ(sim::crc32Of(m.optionRom.data(), 8192), 0x36E44346u);
    // A PC's BIOS accepts an option ROM only if its bytes add up to 0 modulo 256.
    unsigned sum = 0;
    for (uint8_t b : m.optionRom) sum += b;
    EXPECT_EQ(sum & 0xFF, 0u);
    // The handler has to lie inside the option ROM: 8192 bytes from C8000h end at C9FFFh.
    uint32_t vector = m.int0dSegment * 16u + m.int0dOffset;
    EXPECT_GE(vector, 0xC8000u);
    EXPECT_LE(vector, 0xC9FFFu);
}

TEST(StandIn, OptionRomSizesAndChecksums) {
    for (uint8_t sizeByte : {0x04, 0x10, 0x14, 0x40}) {
        for (bool zero : {true, false}) {
            sim::OptionRomStandIn params;
            params.sizeByte = sizeByte;
            params.crc = 0x12345678;
            params.zeroChecksum = zero;
            std::string error;
            auto img = sim::makeOptionRomStandIn(params, &error);
            ASSERT_FALSE(img.empty()) << error;
            // The CRC covers 16 blocks at most, the checksum the whole ROM. For 14h that is 8192
            // bytes against 10240; for 04h and 10h both cover the same bytes, so the image must
            // meet the two conditions at once.
            size_t crcCount = (sizeByte > 16 ? 16 : sizeByte) * 512u;
            EXPECT_EQ(sim::crc32Of(img.data(), crcCount), 0x12345678u);
            unsigned sum = 0;
            for (size_t i = 0; i < sizeByte * 512u; ++i) sum += img[i];
            // Without zeroChecksum the sum must really be off, not just left to chance.
            EXPECT_EQ((sum & 0xFF) == 0, zero) << int(sizeByte);
        }
    }
}

TEST(Screen, CarriageReturnOverwritesAndClearRemovesTheRest) {
    sim::Console c;
    c.write("Waiting 3 seconds ...", 21);
    // A carriage return only moves the cursor to column 0. The seven letters of "Because" then
    // cover exactly "Waiting", and the rest of the row stays.
    c.write("\r", 1);
    c.writeLn("Because", 7);
    EXPECT_EQ(c.screen().rowText(0), "Because 3 seconds ...") << "only what is written over changes";
    c.write("abcdef", 6);
    c.write("\r", 1);
    c.clearToEndOfLine();
    c.writeLn("x", 1);
    EXPECT_EQ(c.screen().rowText(1), "x");
}

TEST(Screen, WrapsAndScrollsKeepingTheTranscript) {
    sim::Console c;
    for (int i = 0; i < 30; ++i) {
        std::string line = "line " + std::to_string(i);
        c.writeLn(line.data(), line.size());
    }
    auto all = c.screen().transcript();
    ASSERT_EQ(all.size(), 31u);
    EXPECT_EQ(all[0], "line 0");
    EXPECT_EQ(c.screen().rowText(0), "line 6");
    // Starts on the bottom row; wrapping after column 80 scrolls once and the line end once more.
    // The 80 and the 5 characters so end up in rows 22 and 23, above an empty row 24.
    std::string wide(85, 'w');
    c.writeLn(wide.data(), wide.size());
    EXPECT_EQ(c.screen().rowText(22), std::string(80, 'w'));
    EXPECT_EQ(c.screen().rowText(23), "wwwww");
    EXPECT_EQ(c.screen().rowText(24), "");
}

TEST(Console, ControlBytesNeverReachTheTerminal) {
    sim::Console c;
    std::string out;
    c.setOutputString(&out);
    // Eight bytes, among them an escape sequence that would clear a real terminal, and a bell.
    // Colour isn't switched on, so an ESC in the output could only come from this text.
    c.write("a\x1b[2Jb\x07\xB0", 8);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_NE(out.find("\xe2\x86\x90"), std::string::npos) << "ESC shows as the PC's arrow glyph";
    EXPECT_NE(out.find("\xe2\x96\x91"), std::string::npos) << "B0h shows as a shade block";
}

TEST(Console, AnsiColoursAndControls) {
    sim::Console c;
    std::string out;
    c.setOutputString(&out);
    c.setColorEnabled(true);
    c.setTextColor(12);
    c.write("X", 1);
    // Each change of colour is sent at once, even with no text between: 7 goes out as the
    // terminal's default (39), 2 as green (32).
    c.setTextColor(7);
    c.setTextColor(2);
    c.write("\r", 1);
    c.clearToEndOfLine();
    c.finish();
    EXPECT_EQ(out, "\x1b[91mX\x1b[39m\x1b[32m\r\x1b[K\x1b[0m") << "nothing left on the line: no line end";
    sim::Console plain;
    std::string out2;
    plain.setOutputString(&out2);
    plain.setTextColor(12);
    plain.write("X", 1);
    plain.finish();
    // A second finish must add nothing; the line end was already sent by the first.
    plain.finish();
    EXPECT_EQ(out2, "X\n") << "the end of the output is a fresh line, once";
}

TEST(Console, PlainTerminalClearsWithBlanks) {
    sim::Console plain;
    std::string out;
    plain.setOutputString(&out);
    plain.setPlainTerminal(true);
    plain.write("Calculating", 11);
    // Leaves the cursor at column 3 with eight old characters to its right. Without escape
    // sequences, clearing means eight blanks, a return, and "Cal" again to bring the cursor back
    // to its place.
    plain.write("\rCal", 4);
    plain.clearToEndOfLine();
    EXPECT_EQ(out, "Calculating\rCal        \rCal") << "blanks over the rest, the cursor back after \"Cal\"";
    out.clear();
    plain.clearToEndOfLine();
    EXPECT_EQ(out, "") << "nothing left to clear";

    sim::Console c;
    c.setOutputString(&out);
    c.setPlainTerminal(true);
    c.setColorEnabled(true);
    c.setTextColor(12);
    c.write("R", 1);
    c.setTextColor(7);
    c.write("gg\r", 3);
    c.setTextColor(12);
    c.write("R", 1);
    c.setTextColor(7);
    // Drops what was sent so far, so only the bytes of the clear are compared.
    out.clear();
    // The line is "Rgg" with the cursor at column 1: two blanks go over "gg", then the red R is
    // sent again and the current colour put back.
    c.clearToEndOfLine();
    EXPECT_EQ(out, "  \r\x1b[91mR\x1b[39m") << "what stays before the cursor, in its colour";
}

TEST(Console, ARedrawShowsTheUnfinishedLineAgain) {
    std::string out;
    sim::Console plain;
    plain.setOutputString(&out);
    plain.setPlainTerminal(true);
    plain.write("Press", 5);
    // Sends a return and the line's text. After the "\r" below the cursor is at column 0, so the
    // second redraw ends with a return as well.
    plain.redrawLine();
    plain.write("\r", 1);
    plain.redrawLine();
    EXPECT_EQ(out, "Press\rPress\r\rPress\r") << "the cursor back where it was";

    sim::Console c;
    c.setOutputString(&out);
    c.setColorEnabled(true);
    c.setTextColor(12);
    c.write("R", 1);
    c.setTextColor(7);
    c.write("g", 1);
    out.clear();
    c.redrawLine();
    EXPECT_EQ(out, "\r\x1b[91mR\x1b[39mg\x1b[K") << "each piece in its colour, then the current one";

    // Output to a file: the prompt shown on the terminal is the one drawn again.
    int echo[2];
    // The pipe plays the terminal while the output proper is kept by lines. The unfinished "Press"
    // gets there when the key wait begins, and the redraw must follow it to the same place.
    ASSERT_EQ(pipe(echo), 0);
    sim::Console file;
    file.setOutputString(&out);
    file.setLineOutput(true);
    file.setPromptEcho(echo[1]);
    file.write("Press", 5);
    file.keyWaitBegins();
    file.redrawLine();
    // With this end closed, read returns 0 if nothing was echoed, and the test fails instead of
    // hanging.
    close(echo[1]);
    char shown[32];
    ssize_t n = read(echo[0], shown, sizeof shown);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(shown, static_cast<size_t>(n)), "Press\rPress");
    close(echo[0]);
}

TEST(Clock, FastDelaysAdvanceTheFixedClock) {
    sim::Clock clock;
    clock.setFast(true);
    // 1500 + 600 = 2100 ms after 23:59:58 is 00:00:00.1 on New Year's Day. The parts of a second
    // must add up: dropping them from each delay would leave the clock at 23:59:59.
    clock.setStart(*sim::parseDateTime("2025-12-31 23:59:58"));
    clock.delayMs(1500);
    clock.delayMs(600);
    auto now = clock.now();
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.month, 1);
    EXPECT_EQ(now.day, 1);
    EXPECT_EQ(now.second, 0);
    // Days and hours that don't exist, a missing time, trailing text, and years outside 1980 to
    // 2099.
    for (const char* bad : {"2025-02-29 00:00:00", "2025-13-01 00:00:00", "2025-01-01 24:00:00", "2025-01-01",
                            "2025-01-01 00:00:00x", "1979-12-31 23:59:59", "2100-01-01 00:00:00", "9999-12-31 23:59:59"})
        EXPECT_FALSE(sim::parseDateTime(bad)) << bad;
    for (const char* good : {"2024-02-29 12:00:00", "1980-01-01 00:00:00", "2099-12-31 23:59:59"})
        EXPECT_TRUE(sim::parseDateTime(good)) << good;
}

// A delay counted from an earlier moment waits only what is left of it.
TEST(Clock, ADelayFromEarlierCountsTheTimeGoneSince) {
    sim::Clock clock;
    auto start = std::chrono::steady_clock::now();
    // The 300 ms ran out 700 ms ago, so this returns at once; the limit of 250 ms below would
    // catch a full wait.
    clock.delayMsFrom(start - std::chrono::milliseconds(1000), 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    clock.delayMsFrom(std::chrono::steady_clock::now(), 60);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    // The sum of the delays asked for, 300 + 60, though the first took no time.
    EXPECT_EQ(clock.delayedMs(), 360u);
}

// The file an emulated program writes takes each write at its pointer, and
// the program ends the file itself.
TEST(DosFile, TakesEachWriteAtItsPointer) {
    sim::DosFile through;
    through.keepInMemory();
    through.create();
    through.write("report", 6);
    // 6 + 506 = 512 bytes, one full sector, which is the file size the commit records.
    through.write(std::string(506, '\x1A').data(), 506);
    through.commit();
    through.seek(6);
    through.write("!\r\n", 3);
    // The pointer is at 6 + 3 = 9, so this cuts off the 503 bytes of padding left behind the text.
    through.resize(through.position());
    through.close();
    EXPECT_EQ(through.contents(), "report!\r\n");
    EXPECT_EQ(through.commits(), std::vector<size_t>{512});

    // On a disk with 600 bytes free a write puts in what fits, and fails
    // as the system's does; what the file holds may be written over.
    sim::DosFile full;
    full.keepInMemory();
    full.setSpace(600);
    full.create();
    size_t landed = 0;
    EXPECT_TRUE(full.write(std::string(512, 'a').data(), 512, &landed));
    // 600 - 512 = 88 bytes still fit. They stay in the file although the write fails, and landed
    // tells the caller how many.
    EXPECT_FALSE(full.write(std::string(512, 'b').data(), 512, &landed));
    EXPECT_EQ(landed, 88u);
    EXPECT_EQ(full.error(), ENOSPC);
    full.seek(0);
    // Needs no free space, as it goes over a byte the file already holds.
    EXPECT_TRUE(full.write("c", 1, &landed));
    EXPECT_EQ(full.contents(), "c" + std::string(511, 'a') + std::string(88, 'b'));
}

TEST(Keyboard, ScriptFirstThenEndOfInputNeverBlocks) {
    sim::Keyboard k;
    k.addScript("ab");
    EXPECT_TRUE(k.keyWaiting());
    EXPECT_EQ(k.takeKey(), 'a');
    EXPECT_EQ(k.takeKey(), 'b');
    // True here means only that waiting is pointless, so a loop that polls for a key ends. It
    // doesn't count as a key taken.
    EXPECT_TRUE(k.keyWaiting()) << "no more keys can come: the wait ends";
    EXPECT_EQ(k.keysTaken(), 2);
}

}  // namespace

namespace {

TEST(BuiltinMachines, AllLoadAndCarryWhatTheyStandFor) {
    auto list = sim::builtinMachines();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().name, "ibm5160");
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry.name);
    // The names must come in the order of the list, not just be the same set.
    EXPECT_EQ(sim::builtinMachineNames(), names);
    for (const auto& entry : list) {
        auto m = sim::builtinMachine(entry.name);
        ASSERT_TRUE(m) << entry.name;
        EXPECT_FALSE(m->description.empty()) << entry.name;
        EXPECT_FALSE(m->bios.empty()) << entry.name;
    }
    auto at = *sim::builtinMachine("ibm5170");
    ASSERT_EQ(at.bios.size(), 65536u);
    // The CRC covers only the last 8 KB of the 64 KB image, which lies at FE000h.
    EXPECT_EQ(sim::crc32Of(at.bios.data() + 65536 - 8192, 8192), 0x3784DEF6u);
    EXPECT_EQ(at.cpu, sim::CpuFamily::i80286);
    auto bad = *sim::builtinMachine("bad-rom");
    unsigned sum = 0;
    // This machine exists to fail the option ROM's checksum, so its sum must not be 0 modulo 256.
    for (size_t i = 0; i < 8192; ++i) sum += bad.optionRom[i];
    EXPECT_NE(sum & 0xFF, 0u);
    EXPECT_FALSE(sim::builtinMachine("nosuch"));
}

}  // namespace
