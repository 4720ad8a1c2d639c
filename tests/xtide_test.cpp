// Recognising the XTIDE Universal BIOS by its title and version texts.
#include <gtest/gtest.h>

#include "controller/xtide.h"
#include "tests/expansion_rom_run.h"
#include "tests/support.h"

namespace {

// It is 25 characters long, the same length as the title text the tests expect back. Only its
// first 22, up to and including the bracket, appear in every title that is found.
const char kTitle[] = "XTIDE Universal BIOS (XT)";

// An otherwise blank 8 KB ROM with texts placed at the given offsets.
struct XtideRom {
    explicit XtideRom(const std::vector<std::pair<uint32_t, std::string>>& texts) {
        sim::MachineConfig config = testing_support::defaultMachine();
        sim::OptionRomStandIn params;
        // The size byte counts 512-byte blocks, so 0x10 gives 16 * 512 = 8192 bytes.
        params.sizeByte = 0x10;
        config.optionRom = expansion_rom_test::standIn(params);
        for (const auto& [offset, text] : texts)
            for (size_t i = 0; i < text.size(); ++i) config.optionRom[offset + i] = static_cast<uint8_t>(text[i]);
        run = std::make_unique<testing_support::ProbeRun>(config);
        sim::install(&run->pc);
    }
    std::unique_ptr<testing_support::ProbeRun> run;
};

// Building from the length rather than a terminator keeps embedded NUL bytes, which the control
// row below relies on.
std::string str(const Text& t) { return std::string(t.chars, t.length); }

TEST(Xtide, TitleIsSearchedFromOffset8To32) {
    struct Case {
        uint32_t offset;
        std::string text;
        // 0 stands for no title; it cannot clash with a hit, as the lowest accepted offset is 8.
        uint16_t found;
        std::string title;
    };
    const Case cases[] = {
        {7, kTitle, 0, ""},
        {8, kTitle, 8, kTitle},
        {32, kTitle, 32, kTitle},
        {33, kTitle, 0, ""},
        {8, "XTIDE Universal BIOS (\x01\xFF)", 8, "XTIDE Universal BIOS (..)"},
        {8, "XTIDE universal BIOS (XT)", 0, ""},
        {8, "XTIDE Universal BIOS XT)", 0, ""},
    };
    for (const Case& c : cases) {
        XtideRom rom({{c.offset, c.text}});
        EXPECT_EQ(findXtideTitle(0xC800), c.found) << c.text << " at " << c.offset;
        EXPECT_EQ(str(getXtideTitle(0xC800)), c.title) << c.text << " at " << c.offset;
    }
}

TEST(Xtide, LowerOfTwoTitlesWins) {
    // Two titles in range always overlap: the lower one's last three
    // characters and its version bytes fall inside the higher one.
    XtideRom rom({{8, "XTIDE Universal BIOS ("}, {30, kTitle}, {30 + 29, "v2.0.0 of the higher.."}});
    EXPECT_EQ(findXtideTitle(0xC800), 8);
    EXPECT_EQ(str(getXtideTitle(0xC800)), "XTIDE Universal BIOS (XTI");
    EXPECT_EQ(str(getXtideVersion(0xC800)), "???");
}

TEST(Xtide, VersionIsCutForVersion1AndRawOtherwise) {
    struct Case {
        std::string bytes;
        std::string version;
    };
    // The explicit length keeps the text past the NUL: 8 bytes, then 14 characters. The literal is
    // split because \xFF would otherwise absorb the hex digits after it.
    const std::string control(
        "v2.\0\x01\x0d\x0a\xFF"
        "0123456789abcd",
        22);
    // A version needs "v" first and a point third. It yields 22 bytes, or 17 when it starts with
    // "v1.".
    const Case cases[] = {
        {"v2.0.0b3 (2021-01-01) and more", "v2.0.0b3 (2021-01-01) "},
        {"v1.1.5 (2011-06-14) and more", "v1.1.5 (2011-06-1"},
        {"vX.9 only v and the point count", "vX.9 only v and the po"},
        {control, control},
        {"v10.0 (2011)", "???"},
        {"V2.0.0b3 (2021-01-01)", "???"},
        {"2.0.0b3 (2021-01-01)", "???"},
    };
    for (const Case& c : cases) {
        XtideRom rom({{8, kTitle}, {8 + 29, c.bytes}});
        EXPECT_EQ(str(getXtideVersion(0xC800)), c.version) << c.bytes;
    }
    // A well-formed version does not count when its title starts beyond offset 32.
    XtideRom noTitle({{33, kTitle}, {33 + 29, "v2.0.0b3 (2021-01-01) and more"}});
    EXPECT_EQ(str(getXtideVersion(0xC800)), "???");
}

}  // namespace
