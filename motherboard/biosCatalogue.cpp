/*
 * Turns the CRC-32 text of a motherboard BIOS into a filled RomIdentity by a linear search of a
 * constant table. A row packs its yes/no facts into one flag byte, which the lookup spreads over
 * the separate 0/1 fields of the identity. The first row with an equal key ends the search.
 */
#include "motherboard/biosCatalogue.h"

#include <stdint.h>

namespace {

enum {
    noRomScan = 1,  // the BIOS never looks for expansion ROMs
    ibm5150 = 2,
    ibm5160 = 4,
    ibm5162 = 8,
    ibm5170 = 16
};

// Plain pointers and bytes, so the table is constant data.
struct BiosRow {
    const char* key;
    const char* classText;
    uint8_t flags;
    const char* line1;
    const char* line2;
    const char* line3;
    const char* line4;
};

}  // namespace

static const BiosRow biosRows[] = {
#include "motherboard/biosCatalogue.inc"
};

static const int biosRowCount = sizeof biosRows / sizeof biosRows[0];

static uint8_t flagOf(const BiosRow& row, uint8_t flag) { return (row.flags & flag) != 0 ? 1 : 0; }

void lookupMotherboardBios(RomIdentity& identity, const Text& key) {
    clearRomIdentity(identity);
    for (int i = 0; i < biosRowCount; ++i) {
        const BiosRow& row = biosRows[i];
        if (key != row.key) continue;
        identity.found = 1;
        // The flag is negative, so it is turned round here: a row without noRomScan counts as
        // supporting expansion ROMs.
        identity.supportsExpansionRoms = flagOf(row, noRomScan) ? 0 : 1;
        identity.isIbm5150 = flagOf(row, ibm5150);
        identity.isIbm5160 = flagOf(row, ibm5160);
        identity.isIbm5162 = flagOf(row, ibm5162);
        identity.isIbm5170 = flagOf(row, ibm5170);
        identity.classText = row.classText;
        identity.line1 = row.line1;
        identity.line2 = row.line2;
        identity.line3 = row.line3;
        identity.line4 = row.line4;
        return;
    }
}
