#include "motherboard/biosCheck.h"

RomIdentity motherboardRom;
