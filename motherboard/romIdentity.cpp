/*
 * Puts every field of an identity back to the lookup's starting state, so a reused RomIdentity
 * keeps nothing of an earlier ROM.
 */
#include "motherboard/romIdentity.h"

void clearRomIdentity(RomIdentity& identity) {
    identity.found = 0;
    identity.supportsExpansionRoms = 1;
    identity.isIbm5150 = 0;
    identity.isIbm5160 = 0;
    identity.isIbm5162 = 0;
    identity.isIbm5170 = 0;
    identity.biosPolls = 0;
    identity.classText = BoundedText<10>();
    identity.line1 = BoundedText<80>();
    identity.line2 = BoundedText<80>();
    identity.line3 = BoundedText<80>();
    identity.line4 = BoundedText<80>();
}
