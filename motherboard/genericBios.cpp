#include "motherboard/genericBios.h"

#include "machine/machine.h"
#include "motherboard/biosBlock.h"
#include "report/format.h"

static Text blockText(uint16_t offset, int16_t count) { return memToString(biosBlockSegment, offset, count, 1); }

// GLaBIOS keeps its version ("Ver: 0.4.0-8XC") in the 16 bytes before the
// reset vector, ended by a blank and a NUL.
static Text glabiosVersion() {
    const uint16_t first = 0x1FE0, resetVector = 0x1FF0;
    uint16_t end = first;
    while (end < resetVector && readMemByte(biosBlockSegment, end) != 0) ++end;
    while (end > first && readMemByte(biosBlockSegment, static_cast<uint16_t>(end - 1)) == ' ') --end;
    return blockText(first, static_cast<int16_t>(end - first));
}

struct FamilyBanner {
    const char* banner;
    const char* classText;
};

// The 15 characters of the banner only: the version number behind it
// varies from build to build.
static const FamilyBanner familyBanners[] = {
    {"Turbo PC BIOS v", "PC"},
    {"Super PC BIOS v", "PC"},
    {"Turbo XT BIOS v", "XT"},
    {"Super XT BIOS v", "XT"},
};

void identifyGenericBios(RomIdentity& identity) {
    clearRomIdentity(identity);
    // The real ROM has two blanks before its banner.
    if (blockText(0x0000, 26) == "Generic Turbo XT Bios 1987" || blockText(0x0002, 26) == "Generic Turbo XT Bios 1987") {
        identity.found = 1;
        identity.classText = "XT";
        identity.line1 = "Generic Turbo XT Bios 1987";
        identity.line2 = "for 8088 or V20 cpu";
        identity.line3 = " (c)Anonymous";
        identity.line4 = blockText(biosDateOffset, biosDateLength);
        return;
    }
    if (blockText(0x0001, 7) == "GLaBIOS") {
        identity.found = 1;
        identity.classText = "XT";
        identity.line1 = "GLaBIOS";
        identity.line2 = glabiosVersion();
        identity.line3 = blockText(biosDateOffset, biosDateLength);
        return;
    }
    Text banner = blockText(0x0000, 15);
    for (unsigned i = 0; i < sizeof familyBanners / sizeof familyBanners[0]; ++i) {
        if (banner != familyBanners[i].banner) continue;
        identity.found = 1;
        identity.classText = familyBanners[i].classText;
        identity.line1 = banner;
        identity.line2 = blockText(biosDateOffset, biosDateLength);
        return;
    }
}
