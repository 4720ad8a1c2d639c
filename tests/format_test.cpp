/*
 * Checks the length-limited text type and the helpers that return it: hexadecimal and decimal
 * forms, left and right cuts, runs of blanks, ROM sizes and text read from emulated memory.
 * Results pass through str, which goes by the stored length, so an embedded NUL takes part in a
 * comparison. The tests call the helpers directly, but the last one must first install a simulated
 * PC, because memToString takes its bytes from that machine.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/format.h"
#include "machine/text.h"
#include "tests/support.h"

namespace {

std::string str(const Text& t) { return std::string(t.chars, t.length); }

TEST(Text, CutsAt255AndComparesWholeTexts) {
    // 300 characters exceed the 255 a Text keeps, so the constructor cuts them and the later
    // append finds no room.
    std::string longer(300, 'x');
    Text t(longer.c_str());
    EXPECT_EQ(t.length, 255);
    Text joined = t + "more";
    EXPECT_EQ(joined.length, 255);
    // One text is a prefix of the other, tried both ways round, so that comparing just the shorter
    // length would fail.
    EXPECT_FALSE(Text("ABC") == "AB");
    EXPECT_FALSE(Text("AB") == "ABC");
    EXPECT_TRUE(Text("") == "");
    BoundedText<10> field = Text("0123456789ABC");
    EXPECT_EQ(str(field), "0123456789");
}

TEST(Format, HexForms) {
    EXPECT_EQ(str(byteToHex(0)), "00");
    EXPECT_EQ(str(byteToHex(10)), "0A");
    EXPECT_EQ(str(byteToHex(255)), "FF");
    EXPECT_EQ(str(wordToHex(0)), "0000");
    EXPECT_EQ(str(wordToHex(0xC800)), "C800");
    // The second argument is the number of digits: 4 keeps the low digits of 000C8000h, 8000, and
    // 10 pads on the left.
    EXPECT_EQ(str(longToHex(0x000C8000, 0)), "");
    EXPECT_EQ(str(longToHex(0x000C8000, 8)), "000C8000");
    EXPECT_EQ(str(longToHex(0x000C8000, 5)), "C8000");
    EXPECT_EQ(str(longToHex(0x000C8000, 4)), "8000");
    EXPECT_EQ(str(longToHex(0x000C8000, 10)), "00000C8000");
    EXPECT_EQ(str(longToHex(static_cast<uint32_t>(-1), 8)), "FFFFFFFF");
    EXPECT_EQ(longToHex(1, 255).length, 255);
}

TEST(Format, LeftRightAndSpaces) {
    EXPECT_EQ(str(leftStr("ABC", 0)), "");
    EXPECT_EQ(str(leftStr("ABC", -1)), "");
    EXPECT_EQ(str(leftStr("ABC", 2)), "AB");
    EXPECT_EQ(str(leftStr("ABC", 5)), "ABC");
    EXPECT_EQ(str(rightStr("ABC", 2)), "BC");
    EXPECT_EQ(str(rightStr("ABC", 9)), "ABC");
    EXPECT_EQ(str(rightStr("ABC", -3)), "");
    EXPECT_EQ(str(spaces(0)), "");
    EXPECT_EQ(str(spaces(-5)), "");
    EXPECT_EQ(str(spaces(3)), "   ");
    EXPECT_EQ(str(spaces(300)), std::string(255, ' '));
}

TEST(Format, DecimalsAndSizes) {
    // With 0 the three digits keep their leading zeros; with 1 they lose them, though a lone 0
    // stays.
    EXPECT_EQ(str(decimalDigits(7, 0)), "007");
    EXPECT_EQ(str(decimalDigits(7, 1)), "7");
    EXPECT_EQ(str(decimalDigits(0, 1)), "0");
    EXPECT_EQ(str(decimalDigits(100, 1)), "100");
    EXPECT_EQ(str(decimalDigits(255, 0)), "255");
    EXPECT_EQ(str(stripLeadingZeros("")), "");
    EXPECT_EQ(str(stripLeadingZeros("000")), "0");
    EXPECT_EQ(str(stripLeadingZeros("0070")), "70");
    EXPECT_EQ(str(stripLeadingZeros(" 07")), " 07");
    // The byte counts blocks of 512 bytes: 17 x 512 is 8704 bytes, 8.5 KB.
    const struct {
        uint8_t b;
        const char* text;
    } sizes[] = {{0, "0 KB"},  {1, "0.5 KB"},  {2, "1 KB"},   {3, "1.5 KB"},
                 {16, "8 KB"}, {17, "8.5 KB"}, {64, "32 KB"}, {255, "127.5 KB"}};
    for (const auto& s : sizes) EXPECT_EQ(str(romSizeText(s.b)), s.text) << int(s.b);
    for (int b = 0; b < 256; ++b) {
        std::string t = str(romSizeText(static_cast<uint8_t>(b)));
        EXPECT_EQ(t.find(".5") != std::string::npos, (b & 1) == 1) << t;
    }
    EXPECT_EQ(str(longToDecimal(-1)), "-1");
    EXPECT_EQ(str(longToDecimal(0)), "0");
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    EXPECT_EQ(str(longToDecimal(-2147483647 - 1)), "-2147483648");
}

TEST(Format, MemToStringReadsWithinTheSegment) {
    sim::MachineConfig m;
    testing_support::ProbeRun run(m);
    sim::install(&run.pc);
    const uint8_t bytes[] = {0x55, 0xAA, 0x10, 0x41, 0x00, 0x09};
    // Segment 0200h starts at linear address 2000h.
    for (size_t i = 0; i < sizeof bytes; ++i) run.pc.memory.write(0x2000 + i, bytes[i]);
    EXPECT_EQ(str(memToString(0x0200, 0, 4, 1)), "U..A");
    // A last argument of 0 returns raw bytes, so the expected string needs its length of 6 to get
    // past the 00h.
    EXPECT_EQ(str(memToString(0x0200, 0, 6, 0)), std::string("\x55\xAA\x10\x41\x00\x09", 6));
    EXPECT_EQ(str(memToString(0x0200, 0, 0, 1)), "");
    EXPECT_EQ(str(memToString(0x0200, 0, -2, 1)), "");
    // The offset wraps inside the segment: FFFFh is followed by 0000h.
    run.pc.memory.write(0x2FFFF, 'Z');
    EXPECT_EQ(str(memToString(0x2000, 0xFFFF, 2, 1)), "Z.");
    EXPECT_EQ(memToString(0x0200, 0, 300, 1).length, 255);
}

}  // namespace
