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
    char kind;  // 'O' an option ROM, 'B' a motherboard BIOS
    const char* fileCrc;
    const char* declaredCrc;
    const char* banner;
    const char* text;
    const char* classText;
    const char* what;
    const char* published;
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

bool publicDump(Found& f, bool optionRom, const uint8_t* bytes, size_t n) {
    const std::string imageCrc = sim::hex(static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(n))), 8);
    for (const PublicDump& d : kPublicDumps) {
        if (d.kind != (optionRom ? 'O' : 'B')) continue;
        std::string text = d.text, how;
        if (*d.banner != '\0') {
            text = bannerWithVersion(bytes, n, d.banner);
            if (text.empty()) continue;
            how = "its banner";
        } else if (imageCrc == d.fileCrc) {
            how = n == f.size ? "CRC32 of the file" : "CRC32 of the " + kbText(n) + " image";
        } else if (!f.offset && f.fileCrc32 == d.fileCrc) {
            how = "CRC32 of the file";
        } else if (*d.declaredCrc != '\0' && f.crc32 == d.declaredCrc) {
            how = "CRC32 of " + f.crc32Window;
        } else {
            continue;
        }
        f.identity = {text, d.what, std::string("published as ") + d.published};
        add(f, "Known public dump", text);
        more(f, d.what);
        more(f, f.identity[2]);
        f.matchedBy = how + " (table of public dumps)";
        add(f, "Matched by", f.matchedBy);
        f.identifiedBy = "public dumps";
        f.classText = d.classText;
        f.identified = true;
        f.looksLikeBios = !optionRom;
        add(f, "Class", f.classText);
        return true;
    }
    return false;
}

}  // namespace app::identify
