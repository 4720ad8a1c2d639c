// Generic XT BIOSes recognised by their banner texts.
#include <gtest/gtest.h>

#include "motherboard/biosCatalogue.h"
#include "motherboard/biosCheck.h"
#include "motherboard/genericBios.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "sim/standin.h"
#include "tests/support.h"

using testing_support::defaultMachine;
using testing_support::findLine;
using testing_support::ProbeRun;

namespace {

template <int N>
std::string str(const BoundedText<N>& t) {
    // Goes by the stored length, so a NUL or a stray byte inside a line would show up as a
    // difference.
    return std::string(t.chars, t.length);
}

// What one test BIOS holds. The constructor's defaults let a row of the table below give just the
// leading fields, and an empty pair of braces stands for a BIOS without a banner.
struct Image {
    Image(std::string b = "", uint32_t o = 0, std::string d = "", std::string v = "")
        : banner(std::move(b)), offset(o), date(std::move(d)), version(std::move(v)) {}
    std::string banner;
    uint32_t offset;
    std::string date;
    std::string version;  // at FFFE0h, where GLaBIOS keeps it
};

sim::MachineConfig machineWith(const Image& image) {
    sim::BiosStandIn bios;
    bios.banner = image.banner;
    bios.bannerOffset = image.offset;
    bios.dateText = image.date;
    sim::MachineConfig m = defaultMachine();
    m.bios = sim::makeBiosStandIn(bios);
    for (size_t i = 0; i < image.version.size(); ++i) m.bios[0x1FE0 + i] = static_cast<uint8_t>(image.version[i]);
    return m;
}

TEST(GenericBios, Signatures) {
    struct Case {
        Image image;
        const char* classText;  // "": no match
        std::vector<std::string> lines;
    };
    // The position counts as much as the spelling: one title matches at offset 0 or behind two
    // blanks but not at 1 or 3, another at offset 1 but not at 0. The version made of 01h, FFh and
    // "v1" comes out 16 characters long, FFFE0h to FFFEFh, because the reset vector starts at
    // FFFF0h.
    const Case cases[] = {
        {{"Generic Turbo XT Bios 1987", 0, "05/25/87"},
         "XT",
         {"Generic Turbo XT Bios 1987", "for 8088 or V20 cpu", " (c)Anonymous", "05/25/87"}},
        {{"Generic Turbo XT Bios 1987 and more", 0, ""},
         "XT",
         {"Generic Turbo XT Bios 1987", "for 8088 or V20 cpu", " (c)Anonymous", "........"}},
        // The real ROM's layout: two blanks, then the banner and CR LF.
        {{"  Generic Turbo XT Bios 1987\r\n", 0, "08/23/87"},
         "XT",
         {"Generic Turbo XT Bios 1987", "for 8088 or V20 cpu", " (c)Anonymous", "08/23/87"}},
        {{"Generic Turbo XT Bios 1987", 1}, "", {}},
        {{"Generic Turbo XT Bios 1987", 3}, "", {}},
        {{"Generic Turbo XT BIOS 1987"}, "", {}},
        {{"  generic turbo xt bios 1987"}, "", {}},
        // The version up to its NUL, without the blank before it, and no
        // further than the reset vector.
        {{"\nGLaBIOS [", 0, "06/16/24", std::string("Ver: 0.4.0-8XC \0", 16)},
         "XT",
         {"GLaBIOS", "Ver: 0.4.0-8XC", "06/16/24"}},
        {{"GLaBIOS", 1, "06/16/24", std::string("Ver: 0.2.6-8X \0\0", 15)}, "XT", {"GLaBIOS", "Ver: 0.2.6-8X", "06/16/24"}},
        {{"GLaBIOS", 1, "", "\x01\xFFv1"}, "XT", {"GLaBIOS", "..v1............", "........"}},
        {{"GLaBIOS", 1, "03/14/23", std::string("\0Ver: 0.2.6", 11)}, "XT", {"GLaBIOS", "", "03/14/23"}},
        {{"GLaBIOS", 0, "03/14/23", "V0.2.5 (8088)"}, "", {}},
        {{"GLABIOS", 1}, "", {}},
        {{"Turbo XT BIOS v2.5 for 8088/V20", 0, "10/28/17"}, "XT", {"Turbo XT BIOS v", "10/28/17"}},
        {{"Super PC BIOS v1.0"}, "PC", {"Super PC BIOS v", "........"}},
        {{"Turbo PC BIOS v"}, "PC", {"Turbo PC BIOS v", "........"}},
        {{"Super XT BIOS v3"}, "XT", {"Super XT BIOS v", "........"}},
        {{"Turbo XT BIOS V2.5"}, "", {}},
        {{"Turbo XT BIOS v", 1}, "", {}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.banner + " at " + std::to_string(c.image.offset));
        ProbeRun r(machineWith(c.image));
        // The run flags are global, so each case starts by clearing them, and it installs its own
        // machine before anything reads the BIOS.
        clearRunFlags();
        sim::install(&r.pc);
        RomIdentity id;
        // The identity is used once before the call under test, so the checks below also show that
        // nothing of an earlier answer survives, even where no banner matches.
        lookupMotherboardBios(id, "12D33FB8");  // whatever was there before
        identifyGenericBios(id);
        std::vector<std::string> lines = {str(id.line1), str(id.line2), str(id.line3), str(id.line4)};
        std::vector<std::string> expected = c.lines;
        // Lines that a row does not list must be empty; a row without a match expects four empty
        // lines.
        expected.resize(4);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(str(id.classText), c.classText);
        EXPECT_EQ(id.found, c.lines.empty() ? 0 : 1);
        // Expected in every row, matched or not, while the four IBM flags must all be 0.
        EXPECT_EQ(id.supportsExpansionRoms, 1);
        EXPECT_EQ(id.isIbm5150 + id.isIbm5160 + id.isIbm5162 + id.isIbm5170, 0);
    }
}

// Each line under the first, as the real ROMs give them: the Generic Turbo
// XT BIOS forged with its banner where the real one has it, GLaBIOS as
// released.
TEST(GenericBios, ShownBySectionTwoUnderItsFirstLine) {
    sim::MachineConfig glabios = defaultMachine();
    const std::string rom = testing_support::readFile(std::string(HDCPROBE_SOURCE_DIR) + "/xt/roms/GLABIOS_0.2.6_8X.ROM");
    glabios.bios.assign(rom.begin(), rom.end());
    const struct {
        sim::MachineConfig machine;
        std::vector<std::string> lines;
    } cases[] = {
        {machineWith({"  Generic Turbo XT Bios 1987\r\n", 0, "08/23/87"}),
         {"Identified as         = Generic Turbo XT Bios 1987", "                        for 8088 or V20 cpu",
          "                         (c)Anonymous", "                        08/23/87", ""}},
        {glabios,
         {"Identified as         = GLaBIOS", "                        Ver: 0.2.6-8X", "                        06/16/24",
          ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        ProbeRun r(c.machine);
        r.run({"/NOPAUSE"});
        auto lines = r.screenLines();
        int first = findLine(lines, c.lines[0]);
        // findLine gives -1 for a line that is not on the screen; stopping here keeps that from
        // being used as an offset into the lines.
        ASSERT_GE(first, 0);
        // The last expected line is empty, which proves that the identification ends there and no
        // fourth or fifth line follows.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + first, lines.begin() + first + c.lines.size()), c.lines);
        EXPECT_EQ(findLine(lines, "BIOS identified as    = [UNABLE TO IDENTIFY]"), -1);
        // This flag is global too; a recognised BIOS must leave the run unaborted.
        EXPECT_EQ(abortRequested, 0);
    }
}

}  // namespace
