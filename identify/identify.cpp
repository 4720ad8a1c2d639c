/*
 * Works out what a ROM dump is and prints the answer as text blocks or JSON. Identifier turns
 * names, folders, ZIP members and EVEN+ODD pairs into byte vectors and passes them to
 * identifyBytes, which trims the dump to the chip's own part and has classify try it as a
 * motherboard BIOS, then as an option ROM. Both trials read the image through a simulated PC that
 * is installed only while they measure. The results are Found records, which textBlock or jsonOf
 * prints and report counts, and finish turns those counts into the exit status.
 */
#include "identify/identify.h"

#include <bzlib.h>
#include <minizip/unzip.h>
#include <sha1.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "controller/controllerCatalogue.h"
#include "controller/xtide.h"
#include "measure/checksum.h"
#include "measure/crc32.h"
#include "motherboard/biosCatalogue.h"
#include "motherboard/biosCheck.h"
#include "motherboard/genericBios.h"
#include "run/driver.h"
#include "run/format.h"
#include "sim/cp437.h"
#include "sim/images.h"
#include "sim/memory.h"
#include "sim/pc.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;  // keeps the fields in the order written

constexpr size_t kWidth = 80;
constexpr size_t kValueColumn = 26;  // "  " + a 22-column label + "= "
// The F0000h-FFFFFh window. classify gives the BIOS trial no more than this many bytes, taken from
// the end of the image.
constexpr size_t kFlashBiosSize = 0x10000;
// The largest image classify hands to optionRom. Something bigger would not fit the address range
// of the simulated machine's option ROMs.
constexpr size_t kOptionRomSpace = sim::kOptionRomLimit - sim::kOptionRomBase;

std::string str(const Text& t) { return std::string(t.chars, t.length); }

// ROM bytes as the PC's screen shows them: code page 437 glyphs in UTF-8.
std::string cp437(const std::string& bytes) {
    std::string out;
    for (char c : bytes) out += sim::cp437Glyph(static_cast<uint8_t>(c));
    return out;
}

// Columns of a UTF-8 text: one per character.
size_t columns(const std::string& s) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so counting the other bytes counts
    // characters. A three-byte glyph adds 1.
    size_t n = 0;
    for (char c : s)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The first bytes of s that fill at most n columns.
size_t prefixBytes(const std::string& s, size_t n) {
    // Steps over whole characters, so the returned index never splits a UTF-8 sequence. When all
    // of s fits, the result is s.size().
    size_t cols = 0, i = 0;
    while (i < s.size()) {
        size_t j = i + 1;
        while (j < s.size() && (static_cast<uint8_t>(s[j]) & 0xC0) == 0x80) ++j;
        if (cols + 1 > n) break;
        ++cols;
        i = j;
    }
    return i;
}

// A text cut into lines of at most width columns, at blanks (or at a
// break character) where it can be, else hard.
std::vector<std::string> wrap(const std::string& text, size_t width, char breakAfter = ' ') {
    // There is at least one line in the result, even for an empty text, and callers rely on that
    // when they take element 0. width must be 1 or more, or the loop would cut nothing off and
    // never end.
    std::vector<std::string> lines;
    std::string rest = text;
    while (columns(rest) > width) {
        size_t fit = prefixBytes(rest, width);
        // Looks backwards from the last byte that fits. With "abc de" and width 4, fit is 4 and
        // the blank is at 3, giving "abc" and "de". With "ab/cd" and '/', the slash at 2 moves the
        // cut to 3, giving "ab/" and "cd". A break character at index 0 counts as none, since
        // cutting there would make no progress.
        size_t cut = rest.rfind(breakAfter, fit > 0 ? fit - 1 : 0);
        if (cut == std::string::npos || cut == 0)
            cut = fit;
        else if (breakAfter != ' ')
            ++cut;  // the break character stays at the end of its line
        std::string line = rest.substr(0, cut);
        // Blanks at the cut are dropped, so a continuation line starts with text. With another
        // break character nothing is dropped, and nameLines depends on that.
        size_t from = cut;
        if (breakAfter == ' ')
            while (from < rest.size() && rest[from] == ' ') ++from;
        lines.push_back(line);
        rest = rest.substr(from);
    }
    lines.push_back(rest);
    return lines;
}

std::string hex(uint32_t value, int digits) {
    // Room for the eight digits of a 32-bit value and the terminator. digits is a minimum width:
    // C800h with 5 digits gives "0C800", and a larger value is not cut.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string bytesText(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// "8 KB", "0.5 KB" or "3 bytes": what a count of bytes covers.
std::string coverText(size_t n) {
    // romSizeText takes the count of 512-byte units as one byte, hence the limit of 255 units.
    // 8192 bytes are 16 units; 131072 bytes would be 256 units and are given in bytes instead.
    if (n != 0 && n % 512 == 0 && n / 512 <= 255) return str(romSizeText(static_cast<uint8_t>(n / 512)));
    return bytesText(n);
}

std::string kbText(size_t n) {
    // Whole KB are written here directly, because coverText would fall back to bytes from 128 KB
    // up.
    if (n % 1024 == 0) return std::to_string(n / 1024) + " KB";
    return coverText(n);
}

// Testing for a leading 8 is enough for chipSize's block sizes, which are powers of two from 2 KB:
// of 2, 4, 8, 16 and so on to 512 KB, just "8 KB" takes "an".
std::string aOrAn(const std::string& next) { return (next[0] == '8' ? "an " : "a ") + next; }

// n & (n - 1) clears the lowest set bit, so nothing is left when there was just one. Zero is
// excluded by hand, as it would pass that test.
bool isPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

std::string sha1Of(const uint8_t* bytes, size_t n) {
    SHA1_CTX ctx;
    SHA1Init(&ctx);
    SHA1Update(&ctx, bytes, n);
    // SHA1End writes the digest as hex digits with a terminator, and the constant leaves room for
    // both.
    char digest[SHA1_DIGEST_STRING_LENGTH];
    SHA1End(&ctx, digest);
    return digest;
}

// What one image turned out to be.
struct Found {
    // An empty string or an unset optional in this record means "not determined", and jsonOf turns
    // it into null. A field that gets a value must therefore really have been measured.
    std::string name;  // as the text form heads its block
    std::string path;
    std::string member;
    std::vector<std::string> parts;  // the even and odd chip of a pair
    std::optional<size_t> offset;    // of an option ROM inside a BIOS image
    std::optional<uint32_t> address; // where that option ROM lies on the machine
    // identifyBytes and report compare this with "not a ROM image" as a string, so the wording set
    // in notARom must stay the same in all three places.
    std::string kind;                // empty for a file that could not be read
    std::string kindLine;
    size_t size = 0;                 // of the file, member or pair
    size_t imageSize = 0;            // of what was identified
    std::optional<size_t> declaredSize;
    std::string sizeByte, sizeJudgement, sizeNote;  // of an option ROM
    std::string modelByte, model, date;             // of a BIOS
    std::string checksum, crc32, fileCrc32, sha1;
    std::optional<bool> checksumGood;    // an option ROM's sums to 00
    std::string crc32Window;             // "first 8 KB", "last 8 KB"
    std::string identifiedBy;            // "catalogue", "XTIDE title", "banner signature"
    std::optional<bool> scansExpansionRoms;
    std::vector<std::string> identity;  // UTF-8
    std::string classText;
    std::vector<std::string> notes;
    std::string error;
    bool identified = false;
    // Wider than identified: a BIOS missing from the catalogue still counts as a BIOS when its
    // reset vector holds a jump. classify uses it to keep or drop the BIOS trial.
    bool looksLikeBios = false;
    std::vector<std::string> lines;  // the text form's detail lines
};

// "  Label                 = value", with a long value wrapped beneath.
void add(Found& f, const std::string& label, const std::string& value) {
    // The value starts at column 26: "File" gives a lead of 6 characters, padded to 24, and "= "
    // fills the rest, leaving 54 columns for the value. A label too long for the padding still
    // gets one blank before the "=", and its value has that much less room.
    std::string lead = "  " + label;
    if (lead.size() + 2 >= kValueColumn)
        lead += " ";
    else
        lead += std::string(kValueColumn - 2 - lead.size(), ' ');
    lead += "= ";
    std::vector<std::string> pieces = wrap(value, kWidth - std::max(lead.size(), kValueColumn));
    f.lines.push_back(lead + pieces[0]);
    for (size_t i = 1; i < pieces.size(); ++i) f.lines.push_back(std::string(kValueColumn, ' ') + pieces[i]);
}

// A further line of the value above.
void more(Found& f, const std::string& value) {
    for (const std::string& piece : wrap(value, kWidth - kValueColumn))
        f.lines.push_back(std::string(kValueColumn, ' ') + piece);
}

void identityLines(Found& f, const std::string& label, const RomIdentity& id) {
    // Empty identity lines are skipped, so the label goes to the first line that has text, which
    // need not be line1. The conversion to UTF-8 comes before add and more because they measure
    // columns of UTF-8.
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

std::string sizeJudgement(uint8_t sizeByte) {
    // The byte counts units of 512 bytes, so bit 0 means half a KB and bit 1 means 1 KB beyond a
    // multiple of 2 KB. Past those two tests the byte is a multiple of 4. That leaves 8, 12 and 16
    // (4, 6 and 8 KB) as usual, 4 as small, 20 to 64 as large, and above 64 (32 KB) as too large.
    if (sizeByte == 0) return "illegal: a ROM of 0 KB";
    if (sizeByte & 1) return "not a whole number of KB: suspect a corrupt ROM";
    if (sizeByte & 2) return "not a multiple of 2 KB: suspect a corrupt ROM";
    if (sizeByte > 64) return "too large for an XT-class hard disk controller";
    if (sizeByte < 8) return "small for an XT-class hard disk controller";
    if (sizeByte > 16) return "large for an XT-class hard disk controller";
    return "usual for an XT-class hard disk controller";
}

// The image alone in an otherwise empty machine, at its place, while fill
// measures it.
template <typename Fill>
void onMachine(bool optionRom, const uint8_t* bytes, size_t n, Fill fill) {
    // pc lives only as long as this call, so fill must do all its memory reads before it returns
    // and leave its results in the Found, not in references to the machine.
    sim::MachineConfig config;
    (optionRom ? config.optionRom : config.bios).assign(bytes, bytes + n);
    sim::Pc pc(config);
    // Installed before resetRunState and fill, which work on the installed machine, and taken out
    // again before pc is destroyed, so that no pointer to a dead object stays behind.
    sim::install(&pc);
    resetRunState();
    fill();
    sim::install(nullptr);
}

void optionRom(Found& f, const uint8_t* bytes, size_t n) {
    // Expects 55h AAh at the start of bytes and an n that fits the option ROM range; its callers
    // check the signature. The steps go from the header to the checksum to the CRC, and then from
    // the catalogue to the XTIDE title.
    onMachine(true, bytes, n, [&] {
        const uint8_t sizeByte = readMemByte(0xC800, 2);
        // A size byte of 10h gives 16 * 512 = 8192. The largest possible value is 255 * 512 =
        // 130560.
        const size_t declared = sizeByte * 512u;
        f.kind = "option ROM";
        f.kindLine = "option ROM (55h AAh), " + bytesText(n);
        f.imageSize = n;
        f.declaredSize = declared;
        f.sizeByte = str(byteToHex(sizeByte));
        f.sizeJudgement = sizeJudgement(sizeByte);
        add(f, "Declared size", str(romSizeText(sizeByte)) + " (third byte is " + f.sizeByte + ")");
        more(f, f.sizeJudgement);
        // The sum and the CRC below still run over the declared size, so for a short image they
        // take in the FFh bytes behind it.
        if (declared > n) {
            f.sizeNote = "more than the image holds; the rest reads FFh";
            more(f, f.sizeNote);
        }
        // A declared size of 0 leaves nothing to sum, so checksum and checksumGood stay unset and
        // become null in the JSON.
        if (declared != 0) {
            // The last two hex digits of the 32-bit sum are the sum modulo 256. A sum of 0001FE00h
            // ends in "00", which is what a good option ROM must give.
            Text last2 = rightStr(getCs32BitString(0xC800, static_cast<int32_t>(declared)), 2);
            f.checksum = str(last2);
            f.checksumGood = last2 == "00";
            add(f, "Checksum (8-bit)", f.checksum + (*f.checksumGood ? "  (good)" : "  (should be 00)"));
        }
        // The declared size, at most 8 KB; without one, what the image holds.
        size_t crcCount = declared > 8192 ? 8192 : declared;
        // Size byte 04h gives a window of 2048 bytes, 40h is cut from 32768 to 8192, and 00h takes
        // n, again at most 8192. The catalogue is looked up by the CRC of this window, so a
        // different window would miss its entries.
        if (crcCount == 0) crcCount = n < 8192 ? n : 8192;
        crcText = longToHex(static_cast<uint32_t>(getCrc32longInt(0xC800, static_cast<int32_t>(crcCount))), 8);
        f.crc32 = str(crcText);
        f.crc32Window = "first " + coverText(crcCount);
        add(f, "CRC32 of " + f.crc32Window, f.crc32);
        RomIdentity id;
        lookupControllerRom(id, crcText);
        if (id.found) {
            identityLines(f, "CRC32 indicates", id);
            f.identifiedBy = "catalogue";
            f.classText = str(id.classText);
            f.identified = true;
            add(f, "Class", f.classText);
            // Leaves just the lambda; onMachine still takes the machine out afterwards. The same
            // holds for the other returns in these trials.
            return;
        }
        // Tried after the catalogue has missed, so an exact CRC match takes precedence over a
        // title found in the ROM's text.
        Text title = getXtideTitle(0xC800);
        if (title.length != 0) {
            f.identity = {cp437(str(title)), cp437(str(getXtideVersion(0xC800)))};
            add(f, "Identified as", f.identity[0]);
            more(f, f.identity[1]);
            f.identifiedBy = "XTIDE title";
            f.classText = "IDE";
            f.identified = true;
            add(f, "Class", f.classText);
            return;
        }
        // identified stays false while kind says "option ROM", so report counts this as
        // unidentified and not as a file that is no ROM.
        add(f, "CRC32 indicates", "[CRC NOT IN MY DATABASE]");
    });
}

void bios(Found& f, const uint8_t* bytes, size_t n) {
    // Runs as a trial on bytes that may be no BIOS at all. It fills in kind and the detail lines
    // regardless, and the caller must look at looksLikeBios before using them.
    onMachine(false, bytes, n, [&] {
        f.kind = "motherboard BIOS";
        f.kindLine = "motherboard BIOS, " + bytesText(n) + ", ends at FFFFFh";
        f.imageSize = n;
        // A 4 KB image lies at FF000h-FFFFFh, so half of the 8 KB window that is summed below is
        // empty address space.
        if (n < 8192) f.notes.push_back("under 8 KB: the rest of FE000h-FFFFFh reads FFh");
        // FFFF:000E is FFFF0h + Eh = FFFFEh. In the same way FFFF:0005 below is FFFF5h, where the
        // eight characters of the date begin.
        uint8_t model = readMemByte(0xFFFF, 0x000E);
        f.modelByte = str(byteToHex(model));
        f.model = str(modelByteText(model));
        f.date = cp437(str(memToString(0xFFFF, 0x0005, 8, 1)));
        add(f, "Model byte at FFFFE", f.modelByte + "        (" + f.model + ")");
        add(f, "Date at FFFF5", f.date);
        f.checksum = str(getCs32BitString(0xFE00, 8192));
        add(f, "Checksum of last 8 KB", f.checksum + "  (simple byte addition)");
        // Taken over FE000h-FFFFFh whatever the size of the image, because the catalogue lookup
        // below goes by the CRC of that window.
        crcText = longToHex(static_cast<uint32_t>(getCrc32longInt(0xFE00, 8192)), 8);
        f.crc32 = str(crcText);
        f.crc32Window = "last 8 KB";
        add(f, "CRC32 of " + f.crc32Window, f.crc32);
        RomIdentity id;
        lookupMotherboardBios(id, crcText);
        const char* how = "CRC32 indicates";
        const char* by = "catalogue";
        // The banner search is the fallback for a CRC the catalogue lacks. how and by change
        // together, so the label in the text and identified_by in the JSON agree on the source.
        if (!id.found) {
            identifyGenericBios(id);
            how = "Identified as";
            by = "banner signature";
        }
        // Set before the early return below, so that an unknown BIOS with a jump at its reset
        // vector is reported as an unidentified BIOS and not as something else.
        f.looksLikeBios = id.found || sim::jumpsAtResetVector(bytes, n);
        if (!id.found) {
            add(f, "BIOS identified as", "[UNABLE TO IDENTIFY]");
            return;
        }
        f.identified = true;
        f.identifiedBy = by;
        identityLines(f, how, id);
        f.classText = str(id.classText);
        // Set for an identified BIOS alone; for an unknown one it stays unset, which the JSON
        // shows as null and not as false.
        f.scansExpansionRoms = id.supportsExpansionRoms;
        add(f, "Class", f.classText + (id.supportsExpansionRoms ? "" : ", does not scan for expansion ROMs"));
    });
}

// A fresh result for the same file or member.
Found sameFile(const Found& f, std::optional<size_t> offset) {
    // Carries over the facts about the file and leaves out what a trial found, including its notes
    // and detail lines. A field added to Found that describes the file has to be copied here too,
    // or it is lost for embedded ROMs and for files that are no ROM.
    Found fresh;
    fresh.name = f.name;
    fresh.path = f.path;
    fresh.member = f.member;
    fresh.parts = f.parts;
    fresh.offset = offset;
    fresh.address = f.address;
    fresh.size = f.size;
    fresh.fileCrc32 = f.fileCrc32;
    fresh.sha1 = f.sha1;
    return fresh;
}

void notARom(Found& f, size_t n) {
    f = sameFile(f, f.offset);
    f.kind = "not a ROM image";
    f.kindLine = "not a ROM image";
    f.imageSize = n;
}

// Each option ROM in a BIOS image, as the BIOS's own scan would find it:
// 55h AAh on a 2 KB boundary, with a size byte that fits the image below
// the BIOS's last 8 KB. origin is the file offset of bytes[0].
void optionRomsInside(const Found& base, const uint8_t* bytes, size_t n, size_t origin, std::vector<Found>& results) {
    // The last 8 KB belong to the BIOS and are not searched. A 64 KB image is searched up to
    // offset 57344, and an image of 8 KB or less not at all.
    const size_t end = n > 8192 ? n - 8192 : 0;
    for (size_t at = 0; at + 3 <= end;) {
        // The loop condition at + 3 <= end keeps this read of the third byte inside the searched
        // part.
        const size_t declared = bytes[at + 2] * 512u;
        if (bytes[at] != 0x55 || bytes[at + 1] != 0xAA || declared == 0 || at + declared > end) {
            at += 2048;
            continue;
        }
        Found rom = sameFile(base, origin + at);
        // The declared size is passed as the image size, so the ROM is measured without the BIOS
        // bytes behind it.
        optionRom(rom, bytes + at, declared);
        // Counts back from the top of memory: in a 32 KB image, offset 0 is at F8000h. at is used
        // here without origin, because the address depends on the place in the image and not in
        // the file.
        rom.address = static_cast<uint32_t>(sim::kMemorySize - n + at);
        // Replaces the line optionRom wrote, which gives a size but not the place in the image.
        rom.kindLine = "option ROM (55h AAh) at offset " + hex(static_cast<uint32_t>(origin + at), 5) + "h";
        rom.notes.push_back("at " + hex(*rom.address, 5) + "h when the image ends at FFFFFh");
        results.push_back(rom);
        // The scan goes on behind the ROM.
        at += (declared + 2047) / 2048 * 2048;
    }
}

// What a block of bytes is; a BIOS image gives its BIOS first, then each
// option ROM found inside it.
std::vector<Found> classify(const Found& base, const uint8_t* bytes, size_t n, size_t origin = 0) {
    // Gets at least one entry on each path, which identifyBytes relies on when it takes
    // results[0].
    std::vector<Found> results;
    Found f = base;
    const bool romAtStart = n >= 2 && bytes[0] == 0x55 && bytes[1] == 0xAA;
    // An option ROM at the start is part of a BIOS image only when it
    // leaves the last 8 KB to the BIOS.
    const bool maybeBios = !romAtStart || n > kFlashBiosSize || (n >= 3 && bytes[2] != 0 && bytes[2] * 512u + 8192 <= n);
    if (maybeBios && n <= kIdentifyMaxSize) {
        // Over 64 KB, a flash image: its last 64 KB end at FFFFFh.
        const size_t biosPart = std::min(n, kFlashBiosSize);
        bios(f, bytes + n - biosPart, biosPart);
        // Behind an option ROM, only a BIOS that is known or has a far jump
        // at its reset vector: a short or near jump there may be the ROM's
        // own code.
        if (romAtStart && n <= kFlashBiosSize && !f.identified && bytes[n - 16] != 0xEA) f.looksLikeBios = false;
        if (f.looksLikeBios) {
            // bios saw just the last 64 KB and described those, so the size and the kind line are
            // set again for the whole image.
            if (n > kFlashBiosSize) {
                f.kindLine = "motherboard BIOS, " + bytesText(n) + ", ends at FFFFFh";
                f.imageSize = n;
                f.notes.push_back("over 64 KB: its last 64 KB are at F0000h-FFFFFh");
            }
            results.push_back(f);
            // Searches the whole image, not just the part given to bios, and starts from base so
            // that no BIOS result gets into an option ROM's record.
            optionRomsInside(base, bytes, n, origin, results);
            return results;
        }
        // Drops what the failed BIOS trial wrote; otherwise its lines and model byte would show up
        // in the option ROM's result.
        f = base;
    }
    if (romAtStart && n <= kOptionRomSpace)
        optionRom(f, bytes, n);
    else
        notARom(f, n);
    results.push_back(f);
    return results;
}

bool allBytes(const uint8_t* p, size_t n, uint8_t value) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

// The part of a dump that holds the chip: the block that a chip read as a
// larger part repeats, or the lower part when the rest is empty (a smaller
// chip in a larger socket). Never below the size an option ROM declares.
size_t chipSize(const uint8_t* bytes, size_t n, std::vector<std::string>& notes) {
    // The smallest block the search may end at. It doubles until the declared size fits: size byte
    // 0Ch means 6144 bytes, so 2048 grows to 8192.
    size_t minimum = 2048;
    if (n >= 3 && bytes[0] == 0x55 && bytes[1] == 0xAA)
        while (minimum < bytes[2] * 512u) minimum *= 2;
    // The halving and the block comparison below need a power of two. Other sizes are taken as
    // they are.
    if (!isPowerOfTwo(n) || n <= minimum) return n;
    // Each round shrinks block to a half or less, or ends the loop. Example: 32 KB made of two
    // copies of a 16 KB block, whose lower 8 KB are a ROM of that size and whose upper 8 KB are
    // FFh. The first round finds the two copies, the second cuts off the empty half, and the
    // result is 8192.
    size_t block = n;
    for (;;) {
        size_t period = 0;
        // Periods are tried from the smallest up, so four copies of 8 KB are found as such and not
        // as two of 16 KB. p and block are both powers of two, so p divides block and memcmp stays
        // inside it.
        for (size_t p = minimum; p < block && period == 0; p *= 2) {
            bool repeats = true;
            for (size_t i = p; i < block && repeats; i += p) repeats = std::memcmp(bytes, bytes + i, p) == 0;
            if (repeats) period = p;
        }
        if (period != 0) {
            notes.push_back(std::to_string(block / period) + " copies of " + aOrAn(kbText(period)) + " image");
            block = period;
            // Starts over, because the single copy may itself have an empty upper half.
            continue;
        }
        size_t half = block / 2;
        if (half < minimum) break;
        const bool ff = allBytes(bytes + half, half, 0xFF), zero = !ff && allBytes(bytes + half, half, 0x00);
        if (!ff && !zero) break;
        // Goes on halving while the upper half holds the same fill value, so one note covers the
        // whole empty part instead of one note per halving.
        size_t lower = half;
        while (lower / 2 >= minimum && allBytes(bytes + lower / 2, lower / 2, ff ? 0xFF : 0x00)) lower /= 2;
        notes.push_back("upper " + kbText(block - lower) + " all " + (ff ? "FFh" : "00h") +
                        " (a smaller chip in a larger socket): identified by its first " + kbText(lower));
        block = lower;
    }
    return block;
}

// An option ROM burnt at the top of a larger chip, below it nothing but
// FFh or 00h: where it begins, else 0.
size_t romAtTop(const uint8_t* bytes, size_t n, std::vector<std::string>& notes) {
    // The size test comes before bytes[0] is read, so an empty input is not touched, and it makes
    // the upper half at least 2 KB.
    if (!isPowerOfTwo(n) || n < 4096) return 0;
    const uint8_t fill = bytes[0];
    if ((fill != 0xFF && fill != 0x00) || !allBytes(bytes, n / 2, fill)) return 0;
    // With 32 KB and an 8 KB ROM at the top, upper starts at 16384, shrinks to 8192, and stops
    // there because the next half begins with 55h. The result is 24576.
    size_t upper = n / 2;
    while (upper / 2 >= 2048 && allBytes(bytes + n - upper, upper / 2, fill)) upper /= 2;
    if (bytes[n - upper] != 0x55 || bytes[n - upper + 1] != 0xAA) return 0;
    notes.push_back("lower " + kbText(n - upper) + " all " + (fill == 0xFF ? "FFh" : "00h") +
                    " (an image burnt at the top of a larger chip): identified by its last " + kbText(upper));
    // upper is at most n / 2, so a ROM that is found never begins at 0, and 0 can stand for
    // "none".
    return n - upper;
}

std::vector<Found> identifyBytes(Found base, const std::vector<uint8_t>& bytes) {
    // Size, CRC-32 and SHA-1 are of the whole file, taken before trimming, so they can be compared
    // with those of the file on disk.
    base.size = bytes.size();
    // zlib's CRC-32, the same as the probe's, works on several bytes at a time.
    base.fileCrc32 = hex(static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))), 8);
    base.sha1 = sha1Of(bytes.data(), bytes.size());
    // The notes are taken out of base so that they do not appear on each ROM of the image; they go
    // to the first result at the end.
    std::vector<std::string> notes = base.notes;
    base.notes.clear();
    size_t chip = chipSize(bytes.data(), bytes.size(), notes);
    size_t start = 0;
    // The top of the chip is looked at only when chipSize has cut nothing off. The part found
    // there is then trimmed in turn, and start goes to classify as origin so that reported offsets
    // still count from the start of the file.
    if (chip == bytes.size() && (start = romAtTop(bytes.data(), bytes.size(), notes)) != 0)
        chip = chipSize(bytes.data() + start, bytes.size() - start, notes);
    std::vector<Found> results = classify(base, bytes.data() + start, chip, start);
    if (chip != bytes.size() && results[0].kind == "not a ROM image") {
        // What was left is no ROM either: say so of the whole file.
        results = classify(base, bytes.data(), bytes.size());
        // pair adds exactly one note before this point and is what sets parts, so keeping one note
        // drops those about the trimming, which no longer apply.
        notes.resize(base.parts.empty() ? 0 : 1);  // the pair's note stays
    }
    results[0].notes.insert(results[0].notes.begin(), notes.begin(), notes.end());
    return results;
}

std::vector<std::string> nameLines(const std::string& name) {
    // A long path breaks after a "/", its further lines indented.
    std::vector<std::string> lines = wrap(name, kWidth, '/');
    if (lines.size() > 1) {
        // The first line has the full 80 columns and the others 78, because of their indent, so
        // the rest of the name is wrapped again. Cutting at lines[0].size() is exact, since
        // wrapping at '/' drops no characters.
        std::vector<std::string> rest = wrap(name.substr(lines[0].size()), kWidth - 2, '/');
        lines.resize(1);
        for (const std::string& l : rest) lines.push_back("  " + l);
    }
    return lines;
}

std::string textBlock(const Found& f) {
    std::string out;
    std::string name = f.name;
    if (f.offset) name += " at offset " + hex(static_cast<uint32_t>(*f.offset), 5) + "h";
    for (const std::string& l : nameLines(name)) out += l + "\n";
    // A scratch record used for its lines alone, so that the heading is aligned and wrapped by the
    // same add as the details. It is built this late because notes are still added after the
    // detail lines are written.
    Found head;
    // For an option ROM inside a BIOS image the file's sums are left out; they stand in the BIOS's
    // block, which comes before it.
    if (!f.offset) {
        add(head, "File", bytesText(f.size) + ", CRC32 " + f.fileCrc32);
        add(head, "File SHA-1", f.sha1);
    }
    add(head, "Kind", f.kindLine);
    for (const std::string& note : f.notes) add(head, "Note", note);
    for (const std::string& l : head.lines) out += l + "\n";
    for (const std::string& l : f.lines) out += l + "\n";
    return out;
}

Json jsonOf(const Found& f) {
    // Each key is written even without a value, as null, so that all documents have the same
    // fields. identity and notes are the exception: they are arrays that may be empty.
    auto orNull = [](const std::string& s) { return s.empty() ? Json() : Json(s); };
    Json j;
    j["path"] = f.path;
    j["member"] = orNull(f.member);
    j["parts"] = f.parts.empty() ? Json() : Json(f.parts);
    auto maybe = [](const auto& v) { return v ? Json(*v) : Json(); };
    j["offset"] = maybe(f.offset);
    j["address"] = maybe(f.address);
    j["kind"] = orNull(f.kind);
    // Null after a failure, because the 0 in the record would then read as a measured size.
    j["size"] = f.error.empty() ? Json(f.size) : Json();
    j["image_size"] = f.error.empty() ? Json(f.imageSize) : Json();
    j["size_byte"] = orNull(f.sizeByte);
    j["declared_size"] = maybe(f.declaredSize);
    j["size_judgement"] = orNull(f.sizeJudgement);
    j["size_note"] = orNull(f.sizeNote);
    j["model_byte"] = orNull(f.modelByte);
    j["model"] = orNull(f.model);
    j["date"] = orNull(f.date);
    j["checksum"] = orNull(f.checksum);
    j["checksum_good"] = maybe(f.checksumGood);
    j["crc32_window"] = orNull(f.crc32Window);
    j["crc32"] = orNull(f.crc32);
    j["file_crc32"] = f.offset ? Json() : orNull(f.fileCrc32);
    j["sha1"] = f.offset ? Json() : orNull(f.sha1);
    j["identified_by"] = orNull(f.identifiedBy);
    j["identity"] = f.identity;
    j["class"] = orNull(f.classText);
    j["scans_expansion_roms"] = maybe(f.scansExpansionRoms);
    j["identified"] = f.identified;
    j["notes"] = f.notes;
    j["error"] = orNull(f.error);
    return j;
}

// Walks the names given, identifying what it finds, and keeps the counts
// that the exit status comes from.
class Identifier {
public:
    // The streams are held by reference and must outlive this object.
    Identifier(bool json, std::ostream& out, std::ostream& err) : json_(json), out_(out), err_(err) {}

    void name(const std::string& arg) {
        struct stat st {};
        // The name is tried as it stands first, so an existing file with a "+" in its name is read
        // as one file. stat follows links, so a link given by name may lead anywhere, unlike one
        // met inside a folder.
        if (stat(arg.c_str(), &st) != 0) {
            // Saved at once, before a later call can change errno.
            int e = errno;
            if (arg.find('+') != std::string::npos && e == ENOENT) {
                pair(arg);
                return;
            }
            Found f = named(arg);
            // Passing false keeps a name that does not exist out of found_, though it still counts
            // as unidentified.
            fail(f, std::string("cannot open: ") + std::strerror(e), false);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            std::error_code ec;
            // The folder's real path, against which folder tests where links lead. If it cannot be
            // resolved, the name as given has to do.
            fs::path root = fs::canonical(arg, ec);
            folder(arg, ec ? fs::path(arg) : root);
        } else if (S_ISREG(st.st_mode)) {
            file(arg);
        } else {
            Found f = named(arg);
            fail(f, "not a regular file, a folder or a ZIP archive", true);
        }
    }

    int finish() {
        // The replace handler puts a substitute character for bytes that are not valid UTF-8,
        // which a file name may contain; the default handler would throw. With no documents the
        // output is an empty array.
        if (json_) out_ << Json(documents_).dump(2, ' ', false, Json::error_handler_t::replace)
                        << "\n";
        // The tests depend on their order. Two identified images and one file that is no ROM give
        // kIdentifyAllRoms; one identified and one unidentified give kIdentifySome. The message is
        // left out when unidentified_ is not 0, because fail has already written a reason for
        // each.
        if (found_ == 0) {
            if (unidentified_ == 0) err_ << "hdcprobe: --identify: no file found\n";
            return kIdentifyNoFiles;
        }
        if (unidentified_ == 0 && nonRoms_ == 0) return kIdentifyAll;
        // Files that are no ROM image at all still give 7, as emulators'
        // identification modes count them.
        if (unidentified_ == 0) return kIdentifyAllRoms;
        if (identified_ == 0) return kIdentifyNone;
        return kIdentifySome;
    }

private:
    static Found named(const std::string& path, const std::string& member = "") {
        Found f;
        f.path = path;
        f.member = member;
        f.name = member.empty() ? path : path + ":" + member;
        return f;
    }

    void fail(Found& f, const std::string& reason, bool found) {
        // The reason goes to err in both output forms. In text form nothing is written to out for
        // a file that failed.
        err_ << "hdcprobe: " << f.name << ": " << reason << "\n";
        f.error = reason;
        if (found) ++found_;
        ++unidentified_;
        if (json_) documents_.push_back(jsonOf(f));
    }

    void report(const Found& base, const std::vector<uint8_t>& bytes) {
        // Counts the file once, while the counters below count its images: a BIOS with two option
        // ROMs inside adds 1 here and 3 there.
        ++found_;
        for (const Found& f : identifyBytes(base, bytes)) {
            if (f.kind == "not a ROM image")
                ++nonRoms_;
            else if (f.identified)
                ++identified_;
            else
                ++unidentified_;
            if (json_) {
                documents_.push_back(jsonOf(f));
                continue;
            }
            // blocks_ runs on across files, so a blank line stands between blocks but not before
            // the first.
            if (blocks_++ != 0) out_ << "\n";
            out_ << textBlock(f);
        }
    }

    // Up to limit bytes and one more, so that a larger file is told apart.
    static bool readFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) {
        // Cleared so that an old error is not reported when the stream fails without setting
        // errno.
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            reason = std::string("cannot open: ") + (errno ? std::strerror(errno) : "unknown error");
            return false;
        }
        bytes.clear();
        char buf[65536];
        // The last read is usually short and sets the fail state, so gcount decides whether there
        // are bytes to keep. Whole buffers are appended, so bytes can pass limit by up to 64 KB;
        // callers should just test whether it is larger.
        while (bytes.size() <= limit && (in.read(buf, sizeof buf) || in.gcount() > 0))
            bytes.insert(bytes.end(), buf, buf + in.gcount());
        if (in.bad()) {
            reason = std::string("cannot read: ") + (errno ? std::strerror(errno) : "unknown error");
            return false;
        }
        return true;
    }

    static bool isZip(const std::vector<uint8_t>& b) {
        // "PK" 3 4 begins the first member's header, and "PK" 5 6 is the end record, with which an
        // archive without members begins.
        return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
    }

    static std::string tooLarge(const char* after = "") {
        return std::string("too large for a ROM image: over 1 MB") + after;
    }

    void file(const std::string& path) {
        Found f = named(path);
        std::vector<uint8_t> head;
        std::string reason;
        // A limit of 3 makes readFile go on until it has at least the four bytes isZip needs, if
        // the file has that many.
        if (!readFile(path, 3, head, reason)) return fail(f, reason, true);
        // Comes before the size check, because an archive may be larger than 1 MB while its
        // members are not.
        if (isZip(head)) return archive(path);
        std::vector<uint8_t> bytes;
        if (!readFile(path, kIdentifyMaxSize, bytes, reason)) return fail(f, reason, true);
        if (bytes.empty()) return fail(f, "the file is empty", true);
        if (bytes.size() > kIdentifyMaxSize) return fail(f, tooLarge(), true);
        report(f, bytes);
    }

    void archive(const std::string& path) {
        unzFile zip = unzOpen64(path.c_str());
        if (zip == nullptr) {
            Found f = named(path);
            return fail(f, "a damaged ZIP archive: cannot read its list of members", true);
        }
        int status = unzGoToFirstFile(zip);
        while (status == UNZ_OK) {
            // member reports its own failures, so one bad member does not end the walk over the
            // archive.
            member(zip, path);
            status = unzGoToNextFile(zip);
        }
        // Reaching the end of the list is the normal way out; another status means the list broke
        // off. Members read before that have already been reported.
        if (status != UNZ_END_OF_LIST_OF_FILE) {
            Found f = named(path);
            fail(f, "a damaged ZIP archive: its list of members ends early", true);
        }
        unzClose(zip);
    }

    void member(unzFile zip, const std::string& path) {
        unz_file_info64 info{};
        char nameBuf[4096];
        if (unzGetCurrentFileInfo64(zip, &info, nameBuf, sizeof nameBuf, nullptr, 0, nullptr, 0) != UNZ_OK) {
            Found f = named(path);
            return fail(f, "a damaged ZIP archive: a member's entry cannot be read", true);
        }
        std::string name(nameBuf);
        if (!name.empty() && name.back() == '/') return;  // a folder
        Found f = named(path, name);
        // Bit 0 of the flags marks an encrypted member in the ZIP format.
        if (info.flag & 1) return fail(f, "encrypted: cannot be read", true);
        // Refuses by the declared size before decompressing. The declared size may be wrong, so
        // inflated and bunzipped keep to a limit of their own as well.
        if (info.uncompressed_size > kIdentifyMaxSize) return fail(f, tooLarge(" after decompression"), true);
        std::vector<uint8_t> bytes;
        std::string reason;
        const bool read = info.compression_method == 0 || info.compression_method == Z_DEFLATED
                              ? inflated(zip, bytes, reason)
                          : info.compression_method == Z_BZIP2ED ? bunzipped(zip, info, bytes, reason)
                                                                 : unknownMethod(info.compression_method, reason);
        if (!read) return fail(f, reason, true);
        // The library checks no CRC of what it did not decompress itself,
        // so every member is checked here.
        if (bytes.size() != info.uncompressed_size || crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) != info.crc)
            return fail(f, "damaged: its CRC-32 does not match the archive's", true);
        if (bytes.empty()) return fail(f, "the member is empty", true);
        report(f, bytes);
    }

    // Stored and deflated members, through the library.
    static bool inflated(unzFile zip, std::vector<uint8_t>& bytes, std::string& reason) {
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            reason = "cannot be read: damaged or of an unknown method";
            return false;
        }
        char buf[65536];
        int n = 0;
        // n keeps the result of the last read: 0 at the end of the data, negative on an error. The
        // size is checked first below, because a loop stopped by the limit leaves n positive.
        while (bytes.size() <= kIdentifyMaxSize && (n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        unzCloseCurrentFile(zip);
        if (bytes.size() > kIdentifyMaxSize) {
            reason = tooLarge(" after decompression");
            return false;
        }
        if (n < 0) {
            reason = "cannot be read: its compressed data are damaged";
            return false;
        }
        return true;
    }

    // bzip2 members: the library (as built for Debian) would hand over the
    // compressed bytes as they are, so they are read raw and decompressed
    // here, into no more than the size the archive declares.
    static bool bunzipped(unzFile zip, const unz_file_info64& info, std::vector<uint8_t>& bytes, std::string& reason) {
        // bzip2 grows incompressible data by about 1 %; anything far beyond
        // what a 1 MB image could take is damage.
        constexpr size_t kMaxCompressed = kIdentifyMaxSize * 2;
        if (info.compressed_size > kMaxCompressed) {
            reason = "damaged: more compressed data than a ROM image could need";
            return false;
        }
        int method = 0, level = 0;
        // The last argument asks for raw access, so the reads below return the compressed bytes.
        if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) {
            reason = "cannot be read: damaged";
            return false;
        }
        std::vector<char> packed;
        char buf[65536];
        int n = 0;
        while (packed.size() <= kMaxCompressed && (n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
            packed.insert(packed.end(), buf, buf + n);
        unzCloseCurrentFile(zip);
        if (n < 0 || packed.size() > kMaxCompressed) {
            reason = "cannot be read: its compressed data are damaged";
            return false;
        }
        bytes.resize(static_cast<size_t>(info.uncompressed_size) + 1);  // never empty, for data()
        // Excludes the extra byte above, so output longer than declared ends in BZ_OUTBUFF_FULL.
        // The call sets length to what it really wrote; a shorter result still gives BZ_OK here
        // and is refused by member's size comparison.
        unsigned length = static_cast<unsigned>(info.uncompressed_size);
        int status = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(bytes.data()), &length, packed.data(),
                                                static_cast<unsigned>(packed.size()), 0, 0);
        bytes.resize(length);
        if (status == BZ_OK) return true;
        if (status == BZ_OUTBUFF_FULL)
            reason = "damaged: it decompresses to more than the archive says";
        else if (status == BZ_MEM_ERROR)
            reason = "cannot be read: out of memory";
        else
            reason = "cannot be read: its compressed data are damaged";
        return false;
    }

    static bool unknownMethod(uLong method, std::string& reason) {
        static const std::pair<uLong, const char*> names[] = {
            {1, "Shrink"}, {2, "Reduce"}, {3, "Reduce"}, {4, "Reduce"}, {5, "Reduce"}, {6, "Implode"},
            {9, "Deflate64"}, {10, "PKWARE DCL Implode"}, {14, "LZMA"}, {18, "IBM TERSE"}, {19, "IBM LZ77"},
            {20, "Zstandard"}, {93, "Zstandard"}, {95, "XZ"}, {96, "JPEG"}, {97, "WavPack"}, {98, "PPMd"},
        };
        // Method 99 marks AES encryption, not a way of compressing, so it gets its own wording.
        if (method == 99) {
            reason = "encrypted (AES): cannot be read";
            return false;
        }
        std::string what = "an unknown method";
        for (const auto& [number, name] : names)
            if (number == method) what = name;
        reason = "cannot be read: compressed with " + what + " (method " + std::to_string(method) +
                 "), which hdcprobe cannot decompress";
        // False on both paths, so that member can use this function in place of a reader and take
        // the reason from it.
        return false;
    }

    void folder(const std::string& dir, const fs::path& root) {
        // The names are collected and sorted first, so the order of the output does not depend on
        // the file system.
        std::vector<std::string> names;
        std::error_code ec;
        // A failed increment sets ec, which ends the loop. The folder is then reported as
        // unreadable, and the names gathered so far are not used.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) {
            Found f = named(dir);
            fail(f, "cannot read the folder: " + ec.message(), true);
            return;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string path = dir + (dir.back() == '/' ? "" : "/") + n;
            std::error_code e;
            // symlink_status looks at the link itself, so links are told apart here before the
            // tests for folders and files below.
            fs::file_status link = fs::symlink_status(path, e);
            if (fs::is_symlink(link)) {
                fs::path target = fs::canonical(path, e);
                // With root /a, a target /a/b/x gives "b/x" and is inside, while /c/x gives
                // "../c/x" and is outside. Testing for "../" with its slash keeps a name such as
                // "..x" inside.
                std::string rel = e ? std::string() : target.lexically_relative(root).string();
                if (e) {
                    Found f = named(path);
                    fail(f, "a symbolic link to nothing", true);
                } else if (rel.empty() || rel == ".." || rel.rfind("../", 0) == 0) {
                    // Just a message: a link that leads out of the folder changes no counter and
                    // so does not affect the exit status.
                    err_ << "hdcprobe: " << path << ": a symbolic link out of the folder, not followed\n";
                } else if (fs::is_regular_file(target, e)) {
                    // Reported under the link's own path, in addition to the target, which the
                    // walk meets under its own name.
                    file(path);
                }
                // A link to a folder inside is walked there already.
                continue;
            }
            if (fs::is_directory(link))
                folder(path, root);
            else if (fs::is_regular_file(link))
                file(path);
            else
                err_ << "hdcprobe: " << path << ": not a regular file, skipped\n";
        }
    }

    // "EVEN+ODD": two chips of a 16-bit board, interleaved byte by byte.
    void pair(const std::string& arg) {
        size_t plus = arg.find('+');
        // File names may contain "+" themselves, so each one is tried until both sides exist:
        // "a+b+c" is tried as "a" and "b+c", then as "a+b" and "c". If none fits, the first "+" is
        // used and the read below gives the reason.
        for (size_t p = plus; p != std::string::npos; p = arg.find('+', p + 1)) {
            struct stat a {}, b {};
            if (stat(arg.substr(0, p).c_str(), &a) == 0 && stat(arg.substr(p + 1).c_str(), &b) == 0) {
                plus = p;
                break;
            }
        }
        const std::string even = arg.substr(0, plus), odd = arg.substr(plus + 1);
        Found f = named(arg);
        f.parts = {even, odd};
        std::vector<uint8_t> halves[2];
        const std::string names[2] = {even, odd};
        for (int i = 0; i < 2; ++i) {
            std::string reason;
            if (names[i].empty()) return fail(f, "EVEN+ODD needs two file names", true);
            // Each half may be at most half of kIdentifyMaxSize, so the joined image stays within
            // the limit that classify sets for a BIOS.
            if (!readFile(names[i], kIdentifyMaxSize / 2, halves[i], reason))
                return fail(f, names[i] + ": " + reason, reason.rfind("cannot open", 0) != 0);
            if (halves[i].empty()) return fail(f, names[i] + ": the file is empty", true);
            if (halves[i].size() > kIdentifyMaxSize / 2) return fail(f, names[i] + ": too large for one of two chips: over 512 KB", true);
        }
        if (halves[0].size() != halves[1].size())
            return fail(f, "the two chips differ in size: " + std::to_string(halves[0].size()) + " and " +
                               std::to_string(halves[1].size()) + " bytes", true);
        std::vector<uint8_t> bytes(halves[0].size() * 2);
        for (size_t i = 0; i < halves[0].size(); ++i) {
            // The first bytes of the two chips become bytes 0 and 1, so a signature of 55h AAh has
            // its 55h in the even chip and its AAh in the odd one.
            bytes[2 * i] = halves[0][i];
            bytes[2 * i + 1] = halves[1][i];
        }
        // identifyBytes keeps exactly one note for a pair, so a second note added here would be
        // lost when trimming comes to nothing.
        f.notes.push_back("even bytes from " + even + ", odd bytes from " + odd);
        report(f, bytes);
    }

    bool json_;
    std::ostream& out_;
    std::ostream& err_;
    // Filled in JSON form only and written as one array by finish, so nothing reaches out before
    // the last name is done.
    std::vector<Json> documents_;
    int blocks_ = 0;
    int found_ = 0;
    // These count results, not files, except that a file that fails adds one to unidentified_.
    int identified_ = 0, unidentified_ = 0, nonRoms_ = 0;
};

}  // namespace

std::string identifyImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Takes the bytes as they are: there is no size limit here, and a ZIP archive is not opened.
    // The blocks are separated by a blank line, as in report.
    Found base;
    base.name = base.path = name;
    std::string out;
    for (const Found& f : identifyBytes(base, bytes)) out += (out.empty() ? "" : "\n") + textBlock(f);
    return out;
}

int identifyFiles(const std::vector<std::string>& paths, bool json, std::ostream& out, std::ostream& err) {
    // One Identifier serves all the names, so the counts, the blank lines between blocks and the
    // JSON array run across the whole call. finish must come last, as it writes that array.
    Identifier identifier(json, out, err);
    for (const std::string& path : paths) identifier.name(path);
    return identifier.finish();
}

}  // namespace app
