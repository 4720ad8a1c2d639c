// The DOS provider's keyboard: DOS's console input, which may be a file.
#include "dos/provider.h"
#include "machine/interrupts.h"

namespace {

uint8_t inputKnown;
uint8_t inputIsKeyboard;
uint8_t inputEnded;

// Redirected input (a file, NUL) ends; the keyboard never does.
bool inputFromKeyboard() {
    if (inputKnown) return inputIsKeyboard != 0;
    union REGPACK r;
    clearRegisters(r);
    r.w.ax = 0x4400;  // IOCTL: device information of handle 0
    r.w.bx = 0;
    dosCall(r);
    // A character device that is the console input.
    inputIsKeyboard = (r.w.flags & INTR_CF) == 0 && (r.w.dx & 0x80) != 0 && (r.w.dx & 0x01) != 0 ? 1 : 0;
    inputKnown = 1;
    return inputIsKeyboard != 0;
}

uint8_t readKeyByte() {
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosKeyInput;
    dosCall(r);
    return r.h.al;
}

}  // namespace

bool keyWaiting() {
    placeCursor();
    if (inputEnded) return true;
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = dosInputStatus;
    dosCall(r);
    if (r.h.al != 0) return true;
    // At the end of redirected input every wait returns at once.
    if (!inputFromKeyboard()) {
        inputEnded = 1;
        return true;
    }
    return false;
}

char takeKey() {
    if (inputEnded) return 0;
    uint8_t key = readKeyByte();
    // An extended key comes as 00h and its scan code: one key press.
    if (key == 0 && inputFromKeyboard()) readKeyByte();
    return static_cast<char>(key);
}
