// The DOS provider's delays, from the BIOS tick count, and DOS's date and
// time.
#include "dos/provider.h"
#include "machine/interrupts.h"
#include "report/reportFile.h"

// The BIOS tick count at 0040:006Ch, 18.2065 ticks a second. Only its low
// word is watched: one instruction reads it, so a tick cannot tear it, and
// it changes at every tick, also at the wrap to 0 at midnight. INT 1Ah is
// not used, so DOS still sees the midnight flag and moves its date on.
void delayMs(uint16_t milliseconds, DelayWork work) {
    placeCursor();
    // Whole ticks that cover the time (a tick is 54.9254 ms), plus one for
    // the part of a tick already gone when the wait starts.
    uint32_t ticks = (static_cast<uint32_t>(milliseconds) * 10000UL + 549253UL) / 549254UL + 1;
    if (milliseconds == 0) ticks = 0;
    volatile uint16_t __far* tickLow = static_cast<volatile uint16_t __far*>(MK_FP(0x0040, 0x006C));
    _enable();
    uint16_t last = *tickLow;
    if (work == commitReportFirst) {
        reportFileCommit();
        // The ticks gone meanwhile count. At midnight the count starts
        // again from 0: the wait is then counted from here.
        uint16_t now = *tickLow;
        uint16_t passed = static_cast<uint16_t>(now - last);
        if (passed < 0x8000) ticks = passed >= ticks ? 0 : ticks - passed;
        last = now;
    }
    while (ticks > 0) {
        uint16_t now = *tickLow;
        if (now == last) continue;
        last = now;
        --ticks;
    }
}

// DOS's date (AH=2Ah: CX year, DH month, DL day) or time (AH=2Ch: CH
// hour, CL minute, DH second).
static void askDosClock(uint8_t function, uint16_t& cx, uint16_t& dx) {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = function;
    dosCall(r);
    cx = r.w.cx;
    dx = r.w.dx;
}

void getLocalDate(uint16_t& year, uint8_t& month, uint8_t& day) {
    uint16_t dx;
    askDosClock(dosGetDate, year, dx);
    month = static_cast<uint8_t>(dx >> 8);
    day = static_cast<uint8_t>(dx);
}

void getLocalTime(uint8_t& hour, uint8_t& minute, uint8_t& second) {
    uint16_t cx, dx;
    askDosClock(dosGetTime, cx, dx);
    hour = static_cast<uint8_t>(cx >> 8);
    minute = static_cast<uint8_t>(cx);
    second = static_cast<uint8_t>(dx >> 8);
}
