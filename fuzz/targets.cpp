#include "fuzz/targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "identify/identify.h"
#include "profiles/profile.h"
#include "run/driver.h"
#include "sim/memory.h"
#include "sim/pc.h"
#include "sim/standin.h"

namespace fuzz {

void profileTarget(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // No base directory of files: relative image paths find nothing.
    (void)sim::loadProfileText(text, "fuzz.toml", "/nonexistent-fuzz-dir", error);
}

namespace {

// The machine and switches of a probe input (see probeTarget); false when
// the input is too short to give one.
bool probeMachine(const uint8_t* data, size_t size, sim::MachineConfig& config, std::vector<std::string>& switches) {
    // Layout: one byte of CPU family and switches, two bytes of BIOS
    // length, the BIOS, then the option ROM. With bit 7 of the first byte
    // the option ROM is made one that the catalogue knows (its signature,
    // 8 KB and the CRC-32 of a known controller ROM), so that random ROM
    // contents also reach the INT 0Dh and INT 13h sections.
    if (size < 3) return false;
    config.cpu = static_cast<sim::CpuFamily>(data[0] % 9);
    size_t biosLength = (data[1] | (data[2] << 8)) + 1u;
    const uint8_t* rest = data + 3;
    size_t restSize = size - 3;
    if (biosLength > restSize) biosLength = restSize;
    config.bios.assign(rest, rest + biosLength);
    size_t romLength = restSize - biosLength;
    if (romLength > sim::kOptionRomLimit - sim::kOptionRomBase) romLength = sim::kOptionRomLimit - sim::kOptionRomBase;
    config.optionRom.assign(rest + biosLength, rest + biosLength + romLength);
    if ((data[0] & 0x80) && config.optionRom.size() >= 8192) {
        config.optionRom[0] = 0x55;
        config.optionRom[1] = 0xAA;
        config.optionRom[2] = 0x10;
        sim::forceCrc32(config.optionRom, 0, 8192, 8188, 0x36E44346u);
    }
    config.int0dSegment = static_cast<uint16_t>(0xC800 + (data[0] >> 4));
    switches = {"/NOPAUSE"};
    if (data[0] & 0x10) switches.push_back("/HD1");
    if (data[0] & 0x20) switches.push_back("/NOMBCHECK");
    if (data[0] & 0x40) switches.push_back("/NOINTCHECK");
    return true;
}

std::string differenceOf(const std::vector<sim::Screen::Row>& a, const std::vector<sim::Screen::Row>& b) {
    if (a.size() != b.size())
        return "the screens have " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " lines";
    for (size_t row = 0; row < a.size(); ++row)
        for (int col = 0; col < sim::Screen::kColumns; ++col)
            if (a[row][col].ch != b[row][col].ch || a[row][col].color != b[row][col].color)
                return "the screens differ at line " + std::to_string(row + 1) + ", column " + std::to_string(col + 1);
    return "";
}

}  // namespace

void probeTarget(const uint8_t* data, size_t size) {
    sim::MachineConfig config;
    std::vector<std::string> switches;
    if (!probeMachine(data, size, config, switches)) return;
    sim::Pc pc(config);
    pc.clock.setFast(true);
    pc.setDosSwitches(switches);
    sim::install(&pc);
    probeMain();
    sim::install(nullptr);
}

void dosProbeTarget(const sim::DosProgram& program, const uint8_t* data, size_t size) {
    sim::MachineConfig config;
    std::vector<std::string> switches;
    if (!probeMachine(data, size, config, switches)) return;
    switches.push_back("/FILE");
    config.clock = sim::DateTime{2025, 10, 5, 14, 3, 6};
    std::string nativeOut, dosOut, dosError;

    sim::Pc native(config);
    native.clock.setFast(true);
    native.report.keepInMemory();
    native.console.setOutputString(&nativeOut);
    native.setDosSwitches(switches);
    sim::install(&native);
    int status = probeMain();
    sim::install(nullptr);

    sim::Pc dos(config);
    dos.clock.setFast(true);
    dos.report.keepInMemory();
    dos.console.setOutputString(&dosOut);
    sim::EmulatorOptions options;
    options.standardError = &dosError;
    sim::EmulatorResult r = sim::runDosProgram(dos, program, *sim::dosCommandTail(switches), options);

    std::string finding;
    if (!r.stopReason.empty())
        finding = "the emulated run was stopped: " + r.stopReason;
    else if (r.exitCode != status)
        finding = "exit codes " + std::to_string(r.exitCode) + " (DOS) and " + std::to_string(status) + " (native)";
    else if (dos.report.contents() != native.report.contents())
        finding = "the report files differ";
    else
        finding = differenceOf(dos.console.screen().transcriptRows(), native.console.screen().transcriptRows());
    if (finding.empty() && dosOut != nativeOut) finding = "the terminal output differs";
    if (!finding.empty()) {
        std::fprintf(stderr, "HDCPROBE.EXE and the native probe disagree: %s\n%s", finding.c_str(), dosError.c_str());
        std::abort();
    }
}

void identifyTarget(const uint8_t* data, size_t size) {
    // The first byte picks the shape the rest is given in, so that short
    // inputs also reach the mirrored, half-empty and flash readings.
    if (size < 2) return;
    const uint8_t shape = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    size_t n = 2048;
    while (n < bytes.size()) n *= 2;
    switch (shape % 4) {
        case 1:  // repeated up to twice the next power of two
            bytes.resize(n, 0xFF);
            for (size_t i = n; i < 2 * n; ++i) bytes.push_back(bytes[i - n]);
            break;
        case 2:  // in the lower (or upper) half of a larger part, the rest empty
            bytes.resize(n, 0xFF);
            bytes.resize(2 * n, (shape & 4) ? 0x00 : 0xFF);
            if (shape & 8) std::rotate(bytes.begin(), bytes.begin() + static_cast<long>(n), bytes.end());
            break;
        case 3: {  // a 128 KB flash part: the bytes at its start and at its end
            std::vector<uint8_t> flash(0x20000, 0xFF);
            size_t part = bytes.size() < 0x10000 ? bytes.size() : 0x10000;
            std::copy(bytes.begin(), bytes.begin() + static_cast<long>(part), flash.begin() + (shape >> 3) * 2048);
            std::copy(bytes.begin(), bytes.begin() + static_cast<long>(part), flash.end() - static_cast<long>(part));
            flash[flash.size() - 16] = 0xEA;
            bytes = flash;
            break;
        }
        default:
            break;
    }
    (void)app::identifyImage("fuzz.bin", bytes);
}

void archiveTarget(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    // Only archives: any other file is the identification fuzzer's.
    if (app::archiveFormOf(bytes).empty()) return;
    for (bool json : {false, true}) {
        std::ostringstream out, err;
        (void)app::identifyHeld("fuzz", bytes, json, out, err);
    }
}

}  // namespace fuzz
