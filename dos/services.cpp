// The machine services on a real PC under DOS, built with Open Watcom for
// the 8086: a file per device as in sim/ (calls, console, keyboard,
// clock, report file, its critical-error handler, command tail; blocks.cpp
// the CRC-32 and sum loops),
// and here what belongs to none of them.
#include "dos/dos.h"
#include "dos/provider.h"

void dataAddress(void* object, uint16_t size, uint16_t& segment, uint16_t& offset) {
    (void)size;
    void __far* p = object;
    segment = FP_SEG(p);
    offset = FP_OFF(p);
}

namespace {

// Set by the first part of HDCPROBE.EXE, which finds the byte after the
// name (dos/pack/pack.cpp); 0 in HDCFULL.EXE.
volatile char loaderNote[8] = {'H', 'D', 'C', 'L', 'O', 'A', 'D', startShownNothing};

}  // namespace

uint8_t startShown() { return static_cast<uint8_t>(loaderNote[7]); }

void dosFinish() {
    consoleFinish();
    criticalHandlerFinish();
}
