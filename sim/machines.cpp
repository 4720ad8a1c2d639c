/*
 * Builds the built-in machine's configuration afresh on each request, ROM images included. One
 * public function lists name and description, the other gives the whole configuration for an
 * exact, case-sensitive name.
 */
#include "sim/machines.h"

#include "sim/standin.h"

namespace sim {

namespace {

MachineConfig ibm5160() {
    MachineConfig m;
    m.name = "ibm5160";
    m.description = "IBM 5160 PC/XT, 8088, BIOS 11/08/82, Western Digital WD1002A-WX1 controller, one drive";
    m.cpu = CpuFamily::i8088;
    BiosStandIn bios;
    bios.size = 8192;
    bios.crc = 0x19F624A8;
    bios.modelByte = 0xFE;
    bios.dateText = "11/08/82";
    bios.banner = "1501512 COPR. IBM 1981";
    bios.bannerOffset = 0;
    m.bios = makeBiosStandIn(bios);
    OptionRomStandIn rom;
    rom.sizeByte = 0x10;
    rom.crc = 0x36E44346;
    rom.zeroChecksum = true;
    m.optionRom = makeOptionRomStandIn(rom);
    // The controller's BIOS took over IRQ 5 at C800:0760.
    m.int0dSegment = 0xC800;
    // Linear C8760h, which is 760h bytes into the option ROM mapped at C8000h.
    m.int0dOffset = 0x0760;
    return m;
}

}  // namespace

std::vector<BuiltinMachine> builtinMachines() {
    std::vector<BuiltinMachine> list;
    for (const MachineConfig& m : {ibm5160()}) list.push_back({m.name, m.description + " (stand-in ROM images)"});
    return list;
}

// A machine added to the list above needs its own line here too, or its name gives nullopt.
std::optional<MachineConfig> builtinMachine(const std::string& name) {
    if (name == "ibm5160") return ibm5160();
    return std::nullopt;
}

}  // namespace sim
