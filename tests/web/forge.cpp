// Writes the page test's ROM images into a folder: stand-ins with the
// CRC-32s of catalogued ROMs and of none, a flash image with an option ROM
// inside, a short text, an empty file and one too large.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sim/standin.h"

namespace {

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> optionRom(uint32_t crc, bool zeroChecksum = true) {
    sim::OptionRomStandIn rom;
    rom.crc = crc;
    rom.zeroChecksum = zeroChecksum;
    return sim::makeOptionRomStandIn(rom);
}

std::vector<uint8_t> bios(uint32_t crc, size_t size, uint8_t model, const std::string& date) {
    sim::BiosStandIn b;
    b.size = size;
    b.crc = crc;
    b.modelByte = model;
    b.dateText = date;
    return sim::makeBiosStandIn(b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: forge FOLDER\n";
        return 2;
    }
    const std::string dir = argv[1];
    const auto xt = bios(0x19F624A8, 8192, 0xFE, "11/08/82");
    const auto wdxt = optionRom(0x0B412C56);
    write(dir + "/xt-bios.bin", xt);
    write(dir + "/at-bios.bin", bios(0x7EDD3233, 65536, 0xFC, "01/10/84"));
    write(dir + "/wdxt.bin", wdxt);
    write(dir + "/wd1002.bin", optionRom(0x36E44346));
    write(dir + "/unknown.bin", optionRom(0x12345678, false));
    std::vector<uint8_t> flash(wdxt);
    flash.resize(65536 - xt.size(), 0xFF);
    flash.insert(flash.end(), xt.begin(), xt.end());
    write(dir + "/flash.bin", flash);
    const std::string text = "Not a ROM: a note kept beside the dumps, 51 bytes.\n";
    write(dir + "/odd.txt", std::vector<uint8_t>(text.begin(), text.end()));
    write(dir + "/empty.bin", {});
    // Over the largest image looked at, of which the page hands on no more
    // than the program reads.
    write(dir + "/huge.bin", std::vector<uint8_t>(0x100000 + 4096, 0xFF));
    return 0;
}
