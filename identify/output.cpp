// What a result says: the texts of numbers and sizes, the text block's
// "Label = value" lines, wrapped at 80 columns (the heading's name is never
// broken), and the JSON object.
#include "identify/found.h"

#include <algorithm>

#include "report/format.h"
#include "sim/cp437.h"
#include "sim/hex.h"
#include "sim/hostio.h"

namespace app::identify {

namespace {

constexpr size_t kWidth = 80;
constexpr size_t kValueColumn = 26;  // "  " + a 22-column label + "= "

// Columns of a UTF-8 text: one per character.
size_t columns(const std::string& s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The first bytes of s that fill at most n columns.
size_t prefixBytes(const std::string& s, size_t n) {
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

// A text cut into lines of at most width columns, at blanks where it can
// be, else hard.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (columns(rest) > width) {
        size_t fit = prefixBytes(rest, width);
        size_t cut = rest.rfind(' ', fit > 0 ? fit - 1 : 0);
        if (cut == std::string::npos || cut == 0) cut = fit;
        std::string line = rest.substr(0, cut);
        size_t from = cut;
        while (from < rest.size() && rest[from] == ' ') ++from;
        lines.push_back(line);
        rest = rest.substr(from);
    }
    lines.push_back(rest);
    return lines;
}

std::string hexBytes(const std::string& s) {
    std::string out;
    for (char c : s) out += sim::hex(static_cast<uint8_t>(c), 2);
    return out;
}

}  // namespace

std::string str(const Text& t) { return std::string(t.chars, t.length); }

std::string cp437(const std::string& bytes) {
    std::string out;
    for (char c : bytes) out += sim::cp437Glyph(static_cast<uint8_t>(c));
    return out;
}

std::string bytesText(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string coverText(size_t n) {
    if (n != 0 && n % 512 == 0 && n / 512 <= 255) return str(romSizeText(static_cast<uint8_t>(n / 512)));
    return bytesText(n);
}

std::string kbText(size_t n) {
    if (n % 1024 == 0) return std::to_string(n / 1024) + " KB";
    return coverText(n);
}

std::string aOrAn(const std::string& next) { return (next[0] == '8' ? "an " : "a ") + next; }

void add(Found& f, const std::string& label, const std::string& value) {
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

void more(Found& f, const std::string& value) {
    for (const std::string& piece : wrap(value, kWidth - kValueColumn))
        f.lines.push_back(std::string(kValueColumn, ' ') + piece);
}

std::string textBlock(const Found& f) {
    std::string out;
    // The name on one line, however long, so that it can be copied and
    // searched for; escaped where it holds a control character.
    out += sim::shownName(f.name);
    if (f.offset) out += " at offset " + sim::hex(static_cast<uint32_t>(*f.offset), 5) + "h";
    out += "\n";
    Found head;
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
    auto orNull = [](const std::string& s) { return s.empty() ? Json() : Json(s); };
    Json j;
    // A name that is no UTF-8 has U+FFFD in place of its bad bytes; the
    // hex gives its bytes exactly, for a script that opens the file.
    j["path"] = f.path;
    j["path_hex"] = hexBytes(f.path);
    j["member"] = orNull(f.member);
    j["member_hex"] = f.member.empty() ? Json() : Json(hexBytes(f.member));
    j["parts"] = f.parts.empty() ? Json() : Json(f.parts);
    j["paired_as"] = orNull(f.pairedAs);
    auto maybe = [](const auto& v) { return v ? Json(*v) : Json(); };
    j["offset"] = maybe(f.offset);
    j["address"] = maybe(f.address);
    j["kind"] = orNull(f.kind);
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
    j["matched_by"] = orNull(f.matchedBy);
    j["identity"] = f.identity;
    j["rom_text"] = orNull(f.romText);
    j["class"] = orNull(f.classText);
    j["scans_expansion_roms"] = maybe(f.scansExpansionRoms);
    j["identified"] = f.identified;
    j["notes"] = f.notes;
    j["error"] = orNull(f.error);
    return j;
}

}  // namespace app::identify
