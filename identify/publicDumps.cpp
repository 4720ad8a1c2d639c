// --identify's second table: public dumps that the report's catalogues
// lack (publicDumps.inc), named by CRC-32 or, where builds differ, by the
// banner in the image. Only --identify reads it; the report keeps its own.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "identify/found.h"
#include "sim/hex.h"

namespace app::identify {

namespace {

struct PublicDump {
    char kind;  // 'O', 'B', 'D', 'C' or 'P': see the table's head
    const char* fileCrc;
    const char* windowCrc;
    const char* banner;
    const char* text;
    const char* classText;
    const char* what;
    const char* source;
    const char* evenCrc;
    const char* oddCrc;
};

const PublicDump kPublicDumps[] = {
#include "identify/publicDumps.inc"
};

// The banner and the version behind it, as the image carries them; empty
// where the image holds no such banner.
std::string bannerWithVersion(const uint8_t* bytes, size_t n, const char* banner) {
    const size_t length = std::strlen(banner);
    const uint8_t* at = std::search(bytes, bytes + n, banner, banner + length);
    if (at == bytes + n) return "";
    const uint8_t* end = at + length;
    while (end < bytes + n && end - at < 80 && (std::isalnum(*end) || *end == '.' || *end == '-')) ++end;
    while (end > at + length && end[-1] == '.') --end;  // the sentence's full stop
    if (end == at + length) return "";
    return "\"" + cp437(std::string(at, end)) + "\"";
}

}  // namespace

namespace {

void name(Found& f, const std::string& text, const std::string& what, const std::string& source, const std::string& how,
          const char* classText) {
    f.identity = {text, what, source};
    add(f, "Known public dump", text);
    more(f, what);
    more(f, source);
    f.matchedBy = how + " (table of public dumps)";
    add(f, "Matched by", f.matchedBy);
    f.identifiedBy = "public dumps";
    f.classText = classText;
    f.identified = true;
    add(f, "Class", f.classText);
}

}  // namespace

bool publicDump(Found& f, bool optionRom, const uint8_t* bytes, size_t n) {
    const std::string imageCrc = sim::hex(static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(n))), 8);
    // The image itself before its window: two builds may share a BIOS's
    // last 8 KB, and the one whose whole image matches is the one named.
    for (const bool window : {false, true}) {
        for (const PublicDump& d : kPublicDumps) {
            if (optionRom ? d.kind != 'O' : d.kind != 'B' && d.kind != 'D') continue;
            std::string text = d.text, how;
            if (*d.banner != '\0') {
                if (window) continue;
                text = bannerWithVersion(bytes, n, d.banner);
                if (text.empty()) continue;
                how = "its banner";
            } else if (!window && imageCrc == d.fileCrc) {
                how = n == f.size ? "CRC32 of the file" : "CRC32 of the " + kbText(n) + " image";
            } else if (!window && !f.offset && f.fileCrc32 == d.fileCrc) {
                how = "CRC32 of the file";
            } else if (window && *d.windowCrc != '\0' && f.crc32 == d.windowCrc) {
                how = "CRC32 of " + f.crc32Window;
            } else {
                continue;
            }
            if (d.kind == 'D') {
                // Made for the BIOS socket, but no machine's BIOS.
                f.kind = "diagnostic ROM";
                f.kindLine.replace(0, std::strlen("motherboard BIOS"), "diagnostic ROM");
            }
            name(f, text, d.what, d.source, how, d.classText);
            f.looksLikeBios = !optionRom;
            return true;
        }
    }
    return false;
}

bool publicPart(Found& f) {
    for (const PublicDump& d : kPublicDumps) {
        std::string text, what;
        if ((d.kind == 'C' || d.kind == 'P') && f.fileCrc32 == d.fileCrc) {
            text = d.text;
            what = d.what;
            f.kind = d.kind == 'C' ? "character ROM" : "part of a BIOS image";
        } else if (*d.evenCrc != '\0' && (f.fileCrc32 == d.evenCrc || f.fileCrc32 == d.oddCrc)) {
            const bool even = f.fileCrc32 == d.evenCrc;
            text = std::string(even ? "even" : "odd") + " chip of the " + d.text;
            what = std::string("interleaved with its ")
                   + (even ? "odd chip " + std::string(d.oddCrc) : "even chip " + std::string(d.evenCrc)) + ", the image "
                   + d.fileCrc + ": give both, as EVEN+ODD or side by side in one folder";
            f.kind = "part of a BIOS image";
        } else {
            continue;
        }
        f.kindLine = (f.kind == "character ROM" ? "character ROM, " : "one chip of a BIOS image, ") + bytesText(f.size);
        name(f, text, what, d.source, "CRC32 of the file", d.kind == 'B' ? "part of a BIOS" : d.classText);
        return true;
    }
    return false;
}

}  // namespace app::identify
