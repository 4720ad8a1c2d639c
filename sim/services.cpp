// The machine services of the probe, provided by the installed simulated PC.
#include "machine/machine.h"

#include "machine/interrupts.h"
#include "sim/hex.h"
#include "sim/pc.h"

#include <chrono>

using sim::current;

uint8_t readMemByte(uint16_t segment, uint16_t offset) {
    // The hot path of every checksum and CRC: no more than a test and a load.
    sim::Pc* pc = sim::installedPc;
    return (pc ? *pc : current()).memory.read(sim::linear(segment, offset));
}

void dataAddress(void* object, uint16_t size, uint16_t& segment, uint16_t& offset) {
    current().memory.mapHostObject(object, size, segment, offset);
}

uint16_t readFlags() { return current().cpu.readFlags(); }

void writeFlags(uint16_t value) { current().cpu.writeFlags(value); }

void callInterrupt(uint8_t interruptNumber, RegisterBlock& registers) {
    sim::Pc& pc = current();
    // FLAGS are not loaded from the block: the call starts from the
    // processor's own and stores them back.
    // The disk BIOS is all the probe calls; any other call is a change of
    // the probe that the simulated PC must learn first, as the emulator
    // stops at an interrupt it does not provide.
    if (interruptNumber != intDisk)
        pc.fatal("INT " + sim::hex(interruptNumber, 2) + "h is not provided by the simulated PC (only INT 13h)");
    RegisterBlock r = registers;
    r.flags = pc.cpu.readFlags();
    pc.disk().call(r, pc.memory);
    registers = r;
}

void consoleWrite(const Text& text) { current().console.write(text.chars, text.length); }

void consoleWriteLn(const Text& text) { current().console.writeLn(text.chars, text.length); }

void setTextColor(uint8_t color) { current().console.setTextColor(color); }

void clearToEndOfLine() { current().console.clearToEndOfLine(); }

// The console shows every write at once.
void consoleShow() {}

uint8_t startShown() { return startShownNothing; }

bool keyWaiting() {
    // A run may end at a key wait (Ctrl-C): the lines it showed are in the
    // file, as in the DOS build.
    current().report.flush();
    return current().keyboard.keyWaiting();
}

char takeKey() { return current().keyboard.takeKey(); }

void delayMs(uint16_t milliseconds, DelayWork work) {
    sim::Pc& pc = current();
    // Ctrl-C ends the host program at once, in a wait as anywhere: the
    // lines shown before the wait are in the file (which the DOS program
    // does not need; see sim/reportfile.h).
    pc.report.flush();
    if (work != commitReportFirst) {
        pc.clock.delayMs(milliseconds);
        return;
    }
    auto start = std::chrono::steady_clock::now();
    pc.report.commit();
    pc.clock.delayMsFrom(start, milliseconds);
}

void getLocalDate(uint16_t& year, uint8_t& month, uint8_t& day) {
    sim::DateTime now = current().clock.now();
    year = static_cast<uint16_t>(now.year);
    month = static_cast<uint8_t>(now.month);
    day = static_cast<uint8_t>(now.day);
}

void getLocalTime(uint8_t& hour, uint8_t& minute, uint8_t& second) {
    sim::DateTime now = current().clock.now();
    hour = static_cast<uint8_t>(now.hour);
    minute = static_cast<uint8_t>(now.minute);
    second = static_cast<uint8_t>(now.second);
}

Text commandTail() { return sim::probeTail(current().commandTail()); }

void reportFileCreate() { current().report.create(); }

void reportFileWrite(const Text& text) { current().report.write(text.chars, text.length); }

void reportFileWriteLn(const Text& text) {
    char line[257];
    for (int i = 0; i < text.length; ++i) line[i] = text.chars[i];
    line[text.length] = '\r';
    line[text.length + 1] = '\n';
    current().report.write(line, text.length + 2u);
}

void reportFileCommit() { current().report.commit(); }

void reportFileClose() { current().report.close(); }
