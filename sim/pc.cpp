/*
 * Builds the simulated PC from its configuration and keeps the pointer through which the machine
 * services reach it. The constructor fills the memory map, sets the clock and script keys, and
 * ties console, report and keyboard together with callbacks. Output failures from console and
 * report end in fatal(), which leaves the process unless a handler leaves first.
 */
#include "sim/pc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "run/switches.h"

namespace sim {

Pc* installedPc = nullptr;

void install(Pc* pc) { installedPc = pc; }

Pc& current() {
    if (installedPc == nullptr) {
        std::fprintf(stderr, "hdcprobe: no simulated PC installed\n");
        std::abort();
    }
    return *installedPc;
}

std::string commandTailOf(const std::vector<std::string>& switches) {
    std::string tail;
    for (const auto& s : switches) {
        if (!tail.empty()) tail += ' ';
        tail += s;
    }
    return tail;
}

Text probeTail(const std::string& tail) {
    return textFromBytes(tail.data(), static_cast<int>(std::min<size_t>(tail.size(), maxCommandTail)));
}

// Cuts the tail with the probe's own word routines, so a switch containing a blank comes back as
// several words and text beyond maxCommandTail is lost. Word numbers start at 1.
std::vector<std::string> probeWords(const std::vector<std::string>& switches) {
    Text text = probeTail(commandTailOf(switches));
    std::vector<std::string> words;
    for (int16_t i = 1; i <= tailWordCount(text); ++i) {
        Text word = tailWord(text, i);
        words.emplace_back(word.chars, word.length);
    }
    return words;
}

Pc::Pc(const MachineConfig& config) : cpu(config.cpu), disk_(std::make_unique<DiskBios>(config.disk)) {
    // The vector table: every vector at an IRET in the BIOS, as after POST.
    for (int v = 0; v < 256; ++v) {
        memory.write(v * 4u + 0, static_cast<uint8_t>(kBiosIretOffset));
        memory.write(v * 4u + 1, static_cast<uint8_t>(kBiosIretOffset >> 8));
        memory.write(v * 4u + 2, static_cast<uint8_t>(kBiosIretSegment));
        memory.write(v * 4u + 3, static_cast<uint8_t>(kBiosIretSegment >> 8));
    }
    // Vector 0Dh lies at 4 * 0Dh = 34h, offset before segment, low byte first: F000:FF23 is stored
    // as 23 FF 00 F0. This must follow the loop, which writes the same four bytes.
    memory.write(0x34, static_cast<uint8_t>(config.int0dOffset));
    memory.write(0x35, static_cast<uint8_t>(config.int0dOffset >> 8));
    memory.write(0x36, static_cast<uint8_t>(config.int0dSegment));
    memory.write(0x37, static_cast<uint8_t>(config.int0dSegment >> 8));
    if (!config.optionRom.empty()) memory.load(kOptionRomBase, config.optionRom);
    // The start follows from the size: 8192 bytes load at 100000h - 2000h = FE000h.
    if (!config.bios.empty()) memory.load(kMemorySize - static_cast<uint32_t>(config.bios.size()), config.bios);
    for (const ExtraRom& rom : config.extraRoms) memory.load(rom.address, rom.bytes);
    for (const MemoryPatch& patch : config.patches) memory.load(patch.address, patch.bytes);
    if (config.clock) clock.setStart(*config.clock);
    keyboard.addScript(config.keys);
    // The handlers capture this, so the PC must stay at one address while they can be called.
    auto onOutputFailure = [this](const std::string& message) { fatal(message); };
    console.setFailureHandler(
        [onOutputFailure](const std::string& reason) { onOutputFailure("cannot write to standard output: " + reason); });
    report.setFailureHandler([this](const std::string& message, int status) { fatal(message, status); });
    keyboard.setWaitHandlers([this] { console.keyWaitBegins(); }, [this] { console.keyWaitEnds(); });
    keyboard.setContinueHandler([this] { console.redrawLine(); });
}

void Pc::setDosSwitches(const std::vector<std::string>& switches) { commandTail_ = commandTailOf(switches); }

void Pc::fatal(const std::string& message, int status) {
    // Set before the handler runs, so that it can already read fatalStatus().
    fatalStatus_ = status;
    if (onFatal_) onFatal_(message);
    // The default, and what follows a handler that returned.
    report.abandon();
    console.finish();
    Keyboard::restoreTerminal();
    std::fprintf(stderr, "hdcprobe: %s\n", message.c_str());
    std::fflush(stderr);
    std::exit(status);
}

}  // namespace sim
