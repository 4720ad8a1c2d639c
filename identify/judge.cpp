// The judgement of one image through the probe's own measuring, catalogue
// and signature code: an option ROM at C8000h or a BIOS ending at FFFFFh,
// each alone on a simulated PC.
#include "identify/found.h"

#include <algorithm>

#include "controller/expansionRom.h"
#include "controller/xtide.h"
#include "measure/checksum.h"
#include "measure/crc32.h"
#include "motherboard/biosBlock.h"
#include "motherboard/biosCheck.h"
#include "report/format.h"
#include "sim/hex.h"
#include "sim/images.h"
#include "sim/memory.h"
#include "sim/pc.h"

namespace app::identify {

namespace {

void identityLines(Found& f, const std::string& label, const RomIdentity& id) {
    bool first = true;
    for (const Text& line : {Text(id.line1), Text(id.line2), Text(id.line3), Text(id.line4)}) {
        if (line.length == 0) continue;
        std::string text = cp437(str(line));
        f.identity.push_back(text);
        if (first)
            add(f, label, text);
        else
            more(f, text);
        first = false;
    }
}

// The probe's verdict on a size byte, in --identify's words.
std::string sizeJudgement(uint8_t sizeByte) {
    switch (sizeVerdictOf(sizeByte)) {
        case sizeZero:
            return "illegal: a ROM of 0 KB";
        case sizeOddKb:
            return "not a whole number of KB: suspect a corrupt ROM";
        case sizeOddTwoKb:
            return "not a multiple of 2 KB: suspect a corrupt ROM";
        case sizeTooLarge:
            return "too large for an XT-class hard disk controller";
        case sizeSmall:
            return "small for an XT-class hard disk controller";
        case sizeLarge:
            return "large for an XT-class hard disk controller";
        case sizeUsual:
            break;
    }
    return "usual for an XT-class hard disk controller";
}

// The image alone in an otherwise empty machine, at its place, while fill
// measures it.
template <typename Fill>
void onMachine(bool optionRom, const uint8_t* bytes, size_t n, Fill fill) {
    sim::MachineConfig config;
    (optionRom ? config.optionRom : config.bios).assign(bytes, bytes + n);
    sim::Pc pc(config);
    sim::install(&pc);
    fill();
    sim::install(nullptr);
}

bool printable(uint8_t b) { return (b >= 0x20 && b < 0x7F) || (b >= 0x80 && b < 0xFF); }

// The text that holds the count bytes at offset, as the ROM carries it:
// widened to the printable bytes after them within the segment's first
// limit bytes (and, when asked, before them), its blanks at the end dropped.
std::string romText(uint16_t segment, uint16_t offset, uint16_t count, uint32_t limit, bool back = true) {
    uint32_t begin = offset, end = static_cast<uint32_t>(offset) + count;
    // Backwards over letters, digits and signs only: code often holds bytes
    // of the upper half in front of a text.
    while (back && begin > 0 && offset - begin < 16) {
        const uint8_t b = readMemByte(segment, static_cast<uint16_t>(begin - 1));
        if (b < 0x20 || b >= 0x7F) break;
        --begin;
    }
    while (end < limit && end - begin < 160 && printable(readMemByte(segment, static_cast<uint16_t>(end)))) ++end;
    std::string text;
    for (uint32_t i = begin; i < end; ++i) text += static_cast<char>(readMemByte(segment, static_cast<uint16_t>(i)));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(std::string(" \0", 2)) + 1);
    return s;
}

// The report's rules for banners and versions read a fixed number of bytes
// at a fixed place; where the ROM's own text reaches further (or begins
// earlier), --identify shows it whole beside them.
void romsOwnText(Found& f, const std::string& reportText, const std::string& romsText) {
    if (romsText.empty() || romsText == trimmed(reportText)) return;
    f.romText = cp437(romsText);
    add(f, "As the ROM has it", f.romText);
}

// The XTIDE Universal BIOS version as the ROM carries it: behind the
// title where the report looks, or else the first text after the title.
std::string xtideVersion(uint16_t title) {
    const uint16_t behind = static_cast<uint16_t>(title + xtideTitleToVersion);
    if (readMemByte(0xC800, behind) == 'v') return romText(0xC800, behind, 1, 0x200, false);
    uint16_t at = title;
    while (at < 0x200 && printable(readMemByte(0xC800, at))) ++at;
    const uint16_t gap = at;
    while (at < 0x200 && at - gap < 8 && !printable(readMemByte(0xC800, at))) ++at;
    if (at - gap >= 8 || at >= 0x200) return "";
    std::string version = romText(0xC800, at, 1, 0x200, false);
    return version.size() >= 2 ? version : "";
}

// The XTIDE Universal BIOS title as the ROM carries it, up to its closing
// bracket: "(386)" and "(XT+)" reach past the report's 25 characters.
std::string xtideTitle(uint16_t title) {
    std::string text = romText(0xC800, title, 1, 0x200, false);
    const size_t close = text.find(')');
    if (close != std::string::npos) return text.substr(0, close + 1);
    text.erase(text.find_last_not_of("=- ") + 1);
    return text;
}

// The title and the version whole where the report cuts either: the title
// alone, the version alone, or the title with the version beneath it.
void xtideOwnText(Found& f, const std::string& reportTitle, const std::string& romsTitle, const std::string& reportVersion,
                  const std::string& romsVersion) {
    const bool titleCut = romsTitle != trimmed(reportTitle);
    const bool versionCut = !romsVersion.empty() && romsVersion != trimmed(reportVersion);
    if (!titleCut) return romsOwnText(f, reportVersion, romsVersion);
    f.romText = cp437(romsTitle);
    add(f, "As the ROM has it", f.romText);
    if (!versionCut) return;
    more(f, cp437(romsVersion));
    f.romText += " " + cp437(romsVersion);
}

// The sum of count bytes from C8000h. The probe's routine keeps to one
// segment, as a PC's offset wraps at 64 KB: a ROM that declares more is
// summed a segment at a time.
uint32_t byteSum(size_t count) {
    uint32_t sum = 0;
    for (size_t done = 0; done < count; done += 0x10000) {
        const size_t piece = std::min<size_t>(count - done, 0x10000);
        const Text text = getCs32BitString(static_cast<uint16_t>(0xC800 + done / 16), static_cast<int32_t>(piece));
        sum += static_cast<uint32_t>(std::stoul(str(text), nullptr, 16));
    }
    return sum;
}

}  // namespace

void optionRom(Found& f, const uint8_t* bytes, size_t n) {
    onMachine(true, bytes, n, [&] {
        f.kind = "option ROM";
        f.kindLine = "option ROM (55h AAh), " + bytesText(n);
        f.imageSize = n;
        size_t declared = 0;
        // The probe's window for the size byte; without one, what the
        // image holds up to the largest window.
        const size_t widest = largestCrcSizeByte * 512u;
        size_t crcCount = n < widest ? n : widest;
        if (n < 3) {
            // What the bus would give in its place is no part of the dump.
            f.sizeJudgement = "missing: the image ends before its third byte";
            add(f, "Declared size", "none (" + f.sizeJudgement + ")");
        } else {
            const uint8_t sizeByte = readMemByte(0xC800, 2);
            declared = sizeByte * 512u;
            f.declaredSize = declared;
            f.sizeByte = str(byteToHex(sizeByte));
            f.sizeJudgement = sizeJudgement(sizeByte);
            if (sizeByte != 0) crcCount = crcSizeByteOf(sizeByte) * 512u;
            add(f, "Declared size", str(romSizeText(sizeByte)) + " (third byte is " + f.sizeByte + ")");
            more(f, f.sizeJudgement);
        }
        if (declared > n) {
            f.sizeNote = "more than the image holds; the rest reads FFh";
            more(f, f.sizeNote);
        }
        if (declared != 0) {
            f.checksum = sim::hex(byteSum(declared) & 0xFF, 2);
            f.checksumGood = f.checksum == "00";
            add(f, "Checksum (8-bit)", f.checksum + (*f.checksumGood ? "  (good)" : "  (should be 00)"));
        }
        const Text crc = getCrc32Text(0xC800, static_cast<int32_t>(crcCount));
        f.crc32 = str(crc);
        f.crc32Window = "first " + coverText(crcCount);
        add(f, "CRC32 of " + f.crc32Window, f.crc32);
        RomIdentity id;
        const RomFoundBy by = identifyControllerRom(id, crc, 0xC800);
        if (by == romByCatalogue) {
            identityLines(f, "CRC32 indicates", id);
            f.identifiedBy = "catalogue";
            f.classText = str(id.classText);
            f.identified = true;
            add(f, "Class", f.classText);
            return;
        }
        if (by == romBySignature) {
            const std::string title = str(id.line1), version = str(id.line2);
            f.identity = {cp437(title), cp437(version)};
            add(f, "Identified as", f.identity[0]);
            more(f, f.identity[1]);
            const uint16_t at = findXtideTitle(0xC800);
            xtideOwnText(f, title, xtideTitle(at), version == "???" ? "" : version, xtideVersion(at));
            f.identifiedBy = "XTIDE title";
            f.classText = "IDE";
            f.identified = true;
            add(f, "Class", f.classText);
            return;
        }
        if (!publicDump(f, true, bytes, n)) add(f, "CRC32 indicates", crcNotFoundText);
    });
}

void bios(Found& f, const uint8_t* bytes, size_t n) {
    onMachine(false, bytes, n, [&] {
        f.kind = "motherboard BIOS";
        f.kindLine = "motherboard BIOS, " + bytesText(n) + ", ends at FFFFFh";
        f.imageSize = n;
        if (n < static_cast<size_t>(biosBlockSize)) f.notes.push_back("under 8 KB: the rest of FE000h-FFFFFh reads FFh");
        uint8_t model = readMemByte(biosBlockSegment, modelByteOffset);
        f.modelByte = str(byteToHex(model));
        f.model = str(modelByteText(model));
        f.date = cp437(str(memToString(biosBlockSegment, biosDateOffset, biosDateLength, 1)));
        add(f, "Model byte at FFFFE", f.modelByte + "        (" + f.model + ")");
        add(f, "Date at FFFF5", f.date);
        f.checksum = str(getCs32BitString(biosBlockSegment, biosBlockSize));
        add(f, "Checksum of last 8 KB", f.checksum + "  (simple byte addition)");
        const Text crc = getCrc32Text(biosBlockSegment, biosBlockSize);
        f.crc32 = str(crc);
        f.crc32Window = "last 8 KB";
        add(f, "CRC32 of " + f.crc32Window, f.crc32);
        RomIdentity id;
        const bool bySignature = identifyMotherboardBios(id, crc) == romBySignature;
        const char* how = bySignature ? "Identified as" : "CRC32 indicates";
        const char* by = bySignature ? "banner signature" : "catalogue";
        f.looksLikeBios = id.found || sim::jumpsAtResetVector(bytes, n);
        if (!id.found) {
            if (!publicDump(f, false, bytes, n)) add(f, "BIOS identified as", biosNotFoundText);
            return;
        }
        f.identified = true;
        f.identifiedBy = by;
        identityLines(f, how, id);
        // The signatures that read a text of bounded length: GLaBIOS's
        // version at FFFE0h, a family banner at FE000h.
        const std::string first = str(id.line1);
        if (bySignature && first == "GLaBIOS") {
            romsOwnText(f, str(id.line2), romText(biosBlockSegment, 0x1FE0, 1, biosBlockSize, false));
        } else if (bySignature && first.size() == 15 && first.back() == 'v') {
            romsOwnText(f, first, romText(biosBlockSegment, 0, 15, biosBlockSize));
        }
        f.classText = str(id.classText);
        f.scansExpansionRoms = id.supportsExpansionRoms;
        add(f, "Class", f.classText + (id.supportsExpansionRoms ? "" : ", does not scan for expansion ROMs"));
    });
}

}  // namespace app::identify
