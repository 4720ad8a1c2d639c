#include "controller/controllerCatalogue.h"

#include <stdint.h>

namespace {

enum {
    polls = 1  // the BIOS polls the controller and hooks no interrupt
};

// Plain pointers keep the table constant data with no start-up code.
struct ControllerRomRow {
    const char* key;
    const char* classText;
    uint8_t flags;
    const char* line1;
    const char* line2;
    const char* line3;
    const char* line4;
};

const ControllerRomRow rows[] = {
#include "controller/controllerCatalogue.inc"
};

const int rowCount = sizeof rows / sizeof rows[0];

}  // namespace

void lookupControllerRom(RomIdentity& identity, const Text& key) {
    clearRomIdentity(identity);
    for (int i = 0; i < rowCount; ++i) {
        if (!(key == rows[i].key)) continue;
        identity.found = 1;
        identity.classText = rows[i].classText;
        identity.biosPolls = (rows[i].flags & polls) != 0 ? 1 : 0;
        identity.line1 = rows[i].line1;
        identity.line2 = rows[i].line2;
        identity.line3 = rows[i].line3;
        identity.line4 = rows[i].line4;
        return;
    }
}
