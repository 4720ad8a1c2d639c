// The machine services of the probe, provided by the installed simulated PC.
#include "machine/machine.h"

#include "machine/interrupts.h"
#include "report/reportFile.h"
#include "sim/hex.h"
#include "sim/pc.h"

#include <cerrno>
#include <chrono>
#include <cstring>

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

bool keyWaiting() { return current().keyboard.keyWaiting(); }

char takeKey() { return current().keyboard.takeKey(); }

void delayMs(uint16_t milliseconds, DelayWork work) {
    sim::Pc& pc = current();
    if (work != commitReportFirst) {
        pc.clock.delayMs(milliseconds);
        return;
    }
    auto start = std::chrono::steady_clock::now();
    reportFileCommit();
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

// The report file's calls on the DosFile, which keeps a failure's error
// as the cause.
namespace {

uint16_t causeOf(bool done) {
    if (done) return fileFine;
    int error = current().report.error();
    return static_cast<uint16_t>(error != 0 ? error : EIO);
}

}  // namespace

uint16_t fileCreate() { return causeOf(current().report.create()); }

uint16_t fileSeek(uint32_t offset) {
    current().report.seek(offset);
    return fileFine;
}

uint16_t fileWrite(const char* bytes, uint16_t count, uint16_t& written) {
    sim::DosFile& f = current().report;
    size_t landed = 0;
    bool done = f.write(bytes, count, &landed);
    written = static_cast<uint16_t>(landed);
    // A full disk tells itself by the bytes that landed, as under DOS.
    return causeOf(done || f.error() == ENOSPC);
}

uint16_t fileTruncate() {
    sim::DosFile& f = current().report;
    return causeOf(f.resize(f.position()));
}

uint16_t fileCommit() {
    current().report.commit();
    return fileFine;
}

uint16_t fileClose() { return causeOf(current().report.close()); }

void fileFailed(const char* verb, uint16_t cause, int exitCode) {
    current().report.fail(verb, sim::DosFile::reasonOf(cause == fileDiskFull ? ENOSPC : cause), exitCode);
}

void copyBytes(char* to, const char* from, uint16_t count) { std::memmove(to, from, count); }

void fillBytes(char* to, char value, uint16_t count) { std::memset(to, value, count); }
