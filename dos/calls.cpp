// The DOS provider's calls: DOS, and the probe's own interrupts. Both show
// the console's held rows first.
#include "dos/provider.h"
#include "machine/interrupts.h"

namespace {

uint8_t anchor;  // any object of DGROUP names its segment

uint16_t dataSegment() {
    void __far* p = &anchor;
    return FP_SEG(p);
}

}  // namespace

void clearRegisters(union REGPACK& r) {
    r.w.ax = r.w.bx = r.w.cx = r.w.dx = 0;
    r.w.bp = r.w.si = r.w.di = 0;
    r.w.ds = r.w.es = dataSegment();
    r.w.flags = 0;
}

void dosCall(union REGPACK& r) {
    showHeldRows();
    intr(intDos, &r);
}

void callInterrupt(uint8_t interruptNumber, RegisterBlock& registers) {
    placeCursor();
    union REGPACK r;
    r.w.ax = registers.ax.x;
    r.w.bx = registers.bx.x;
    r.w.cx = registers.cx.x;
    r.w.dx = registers.dx.x;
    r.w.bp = registers.bp;
    r.w.si = registers.si;
    r.w.di = registers.di;
    r.w.ds = registers.ds;
    r.w.es = registers.es;
    r.w.flags = 0;
    intr(interruptNumber, &r);
    registers.ax.x = r.w.ax;
    registers.bx.x = r.w.bx;
    registers.cx.x = r.w.cx;
    registers.dx.x = r.w.dx;
    registers.bp = r.w.bp;
    registers.si = r.w.si;
    registers.di = r.w.di;
    registers.ds = r.w.ds;
    registers.es = r.w.es;
    registers.flags = static_cast<uint16_t>(r.w.flags);
}
