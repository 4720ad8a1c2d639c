/*
 * Tells what ROM dump files are and prints a text block for each one. identifyFiles reads a path,
 * refuses what cannot be a ROM image and hands the bytes to identifyImage. That puts them into a
 * simulated PC, as option ROM or as BIOS, and installs it; identifyOptionRom or identifyBios then
 * measures through the probe's routines, which address memory by segment and not the byte vector.
 * The machine must therefore be installed before any measuring.
 */
#include "app/identify.h"

#include <iostream>
#include <sstream>

#include "controller/controllerCatalogue.h"
#include "controller/xtide.h"
#include "measure/checksum.h"
#include "measure/crc32.h"
#include "motherboard/biosCheck.h"
#include "motherboard/biosCatalogue.h"
#include "motherboard/genericBios.h"
#include "run/driver.h"
#include "run/format.h"
#include "sim/images.h"
#include "sim/memory.h"
#include "sim/pc.h"

namespace app {

namespace {

std::string str(const Text& t) { return std::string(t.chars, t.length); }

// The identity's lines under a label, the later ones aligned below the first.
void identityLines(std::ostream& out, const std::string& label, const RomIdentity& id) {
    // Blanks as wide as the label; an empty second, third or fourth line is skipped and leaves no
    // gap.
    const std::string pad(label.size(), ' ');
    out << label << str(id.line1) << "\n";
    for (const Text& line : {Text(id.line2), Text(id.line3), Text(id.line4)})
        if (line.length != 0) out << pad << str(line) << "\n";
}

// The size byte counts units of 512 bytes, and the order of the tests matters: 0 would otherwise
// pass the two bit tests and end up as "small". An odd byte means half a KB left over, and bit 1
// an odd number of KB: 6 is 3 KB. What remains is compared by size, so 8, 12 and 16 (4, 6 and 8
// KB) are usual, and 20 (10 KB) is large.
std::string sizeJudgement(uint8_t sizeByte) {
    if (sizeByte == 0) return "illegal: a ROM of 0 KB";
    if (sizeByte & 1) return "not a whole number of KB: suspect a corrupt ROM";
    if (sizeByte & 2) return "not a multiple of 2 KB: suspect a corrupt ROM";
    if (sizeByte > 64) return "too large for an XT-class hard disk controller";
    if (sizeByte < 8) return "small for an XT-class hard disk controller";
    if (sizeByte > 16) return "large for an XT-class hard disk controller; CRC-32 over the first 8 KB";
    return "usual for an XT-class hard disk controller";
}

// Takes only the size byte and the file length from bytes; the checksum, CRC and title come from
// segment C800h of the installed machine.
void identifyOptionRom(std::ostream& out, const std::string& path, const std::vector<uint8_t>& bytes) {
    // A file of just the two signature bytes has no size byte; FFh is what an empty socket would
    // give.
    const uint8_t sizeByte = bytes.size() > 2 ? bytes[2] : 0xFF;
    const uint32_t declared = sizeByte * 512u;
    out << path << ": option ROM (55h AAh), " << bytes.size() << " bytes\n";
    out << "  Declared size         = " << str(romSizeText(sizeByte)) << " (third byte is " << str(byteToHex(sizeByte))
        << "): " << sizeJudgement(sizeByte) << "\n";
    // The checksum and CRC below still run over the declared size, so for a short file they
    // include the FFh filler.
    if (declared > bytes.size() && declared != 0)
        out << "                          the file holds less; the rest reads FFh as an empty socket would\n";
    if (declared != 0) {
        // The last two digits are the sum modulo 256, which is 00 for a good ROM.
        Text sum = getCs32BitString(0xC800, static_cast<int32_t>(declared));
        Text last2 = rightStr(sum, 2);
        out << "  Checksum (8-bit)      = " << str(last2) << (last2 == "00" ? "  (good)" : "  (should be 00)") << "\n";
    }
    // At most the first 8 KB count: a size byte of 4 gives 2048 bytes, one of 32 gives 8192 and
    // not 16384. A declared size of 0 falls back on the file's length, with the same limit.
    uint32_t crcCount = declared > 8192 ? 8192 : declared;
    if (crcCount == 0) crcCount = static_cast<uint32_t>(bytes.size() < 8192 ? bytes.size() : 8192);
    crcText = longToHex(static_cast<uint32_t>(getCrc32longInt(0xC800, static_cast<int32_t>(crcCount))), 8);
    out << "  CRC32 of first " << str(romSizeText(static_cast<uint8_t>(crcCount / 512))) << "   = " << str(crcText)
        << "\n";
    RomIdentity id;
    lookupControllerRom(id, crcText);
    if (id.found) {
        identityLines(out, "  CRC32 indicates       = ", id);
        out << "  Class                 = " << str(id.classText) << "\n";
        return;
    }
    // Asked only when the catalogue does not know the CRC, so a catalogue entry takes precedence
    // over the title found in the ROM.
    Text title = getXtideTitle(0xC800);
    if (title.length != 0) {
        out << "  Identified as         = " << str(title) << "\n";
        out << "                          " << str(getXtideVersion(0xC800)) << "\n";
        out << "  Class                 = IDE\n";
        return;
    }
    out << "  CRC32 indicates       = [CRC NOT IN MY DATABASE]\n";
}

void identifyBios(std::ostream& out, const std::string& path, const std::vector<uint8_t>& bytes) {
    out << path << ": motherboard BIOS, " << bytes.size() << " bytes, mapped to end at FFFFFh\n";
    if (bytes.size() < 8192)
        out << "  (smaller than 8 KB: the rest of FE000h-FFFFFh reads FFh as empty sockets would)\n";
    // FFFFh:000Eh is FFFF0h + Eh = FFFFEh. The image is mapped to end at FFFFFh, so this is its
    // last byte but one, whatever its size.
    uint8_t model = readMemByte(0xFFFF, 0x000E);
    out << "  Model byte at FFFFE   = " << str(byteToHex(model)) << "        (" << str(modelByteText(model)) << ")\n";
    out << "  Date at FFFF5         = " << str(memToString(0xFFFF, 0x0005, 8, 1)) << "\n";
    // FE00h:0000h plus 8192 bytes ends exactly at FFFFFh; of a 32 KB image only the last quarter
    // is measured.
    out << "  Checksum of last 8 KB = " << str(getCs32BitString(0xFE00, 8192)) << "  (simple byte addition)\n";
    crcText = longToHex(static_cast<uint32_t>(getCrc32longInt(0xFE00, 8192)), 8);
    out << "  CRC32 of last 8 KB    = " << str(crcText) << "\n";
    RomIdentity id;
    lookupMotherboardBios(id, crcText);
    // The label names the evidence: it changes when the CRC is unknown and the generic check,
    // which is handed no CRC, fills in the identity instead.
    const char* how = "  CRC32 indicates       = ";
    if (!id.found) {
        identifyGenericBios(id);
        how = "  Identified as         = ";
    }
    if (!id.found) {
        out << "  BIOS identified as    = [UNABLE TO IDENTIFY]\n";
        return;
    }
    identityLines(out, how, id);
    out << "  Class                 = " << str(id.classText) << (id.supportsExpansionRoms ? "" : ", does not scan for expansion ROMs")
        << "\n";
}

}  // namespace

std::string identifyImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The image alone in an otherwise empty machine, at its place.
    const bool optionRom = bytes.size() >= 2 && bytes[0] == 0x55 && bytes[1] == 0xAA;
    sim::MachineConfig config;
    (optionRom ? config.optionRom : config.bios) = bytes;
    sim::Pc pc(config);
    sim::install(&pc);
    resetRunState();
    std::ostringstream block;
    if (optionRom)
        identifyOptionRom(block, name, bytes);
    else
        identifyBios(block, name, bytes);
    // Withdrawn while pc still exists, so that the installed pointer does not outlive the machine.
    sim::install(nullptr);
    return block.str();
}

// A bad path gets a line on err and the rest are still done. The status is then 1; an image that
// was read but not recognised leaves it at 0.
int identifyFiles(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
    int status = 0;
    bool first = true;
    for (const std::string& path : paths) {
        std::string reason;
        // The kind of image is known only once it is read, so the limit here is the larger one,
        // that of the option ROM space; the BIOS limit is checked below.
        auto bytes = sim::readImageFile(path, sim::kOptionRomLimit - sim::kOptionRomBase, reason);
        if (!bytes) {
            err << "hdcprobe: " << path << ": " << reason << "\n";
            status = 1;
            continue;
        }
        bool optionRom = bytes->size() >= 2 && (*bytes)[0] == 0x55 && (*bytes)[1] == 0xAA;
        if (!optionRom && bytes->size() > sim::kBiosMaxSize) {
            err << "hdcprobe: " << path << ": neither an option ROM (no 55h AAh at its start) nor a motherboard BIOS (more than 64 KB)\n";
            status = 1;
            continue;
        }
        // The blank line goes before every block but the first one printed, so a skipped file
        // leaves no stray gap.
        if (!first) out << "\n";
        first = false;
        out << identifyImage(path, *bytes);
    }
    return status;
}

}  // namespace app
