// What --identify found in one image, and what its parts share: the
// judgement (judge.cpp), the image's shape (image.cpp), the writers
// (output.cpp) and the walk (sources.cpp); the archives are archive.h's.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "machine/text.h"

namespace app::identify {

using Json = nlohmann::ordered_json;  // keeps the fields in the order written

// What one image turned out to be.
struct Found {
    std::string name;  // as the text form heads its block
    std::string path;
    std::string member;
    std::vector<std::string> parts;   // the even and odd chip of a pair
    std::optional<size_t> offset;     // of an option ROM inside a BIOS image
    std::optional<uint32_t> address;  // where that option ROM lies on the machine
    std::string kind;                 // empty for a file that could not be read
    std::string kindLine;
    size_t size = 0;       // of the file, member or pair
    size_t imageSize = 0;  // of what was identified
    std::optional<size_t> declaredSize;
    std::string sizeByte, sizeJudgement, sizeNote;  // of an option ROM
    std::string modelByte, model, date;             // of a BIOS
    std::string checksum, crc32, fileCrc32, sha1;
    std::optional<bool> checksumGood;  // an option ROM's sums to 00
    std::string crc32Window;           // "first 8 KB", "last 8 KB"
    std::string identifiedBy;          // "catalogue", "XTIDE title", "banner signature", "public dumps"
    std::string pairedAs;              // "even and odd chips", "low and high halves": of a pair a folder gave
    std::string matchedBy;             // how a public dump was matched
    std::optional<bool> scansExpansionRoms;
    std::vector<std::string> identity;  // UTF-8
    std::string romText;                // a banner or version whole, where the report's rule cuts it
    std::string classText;
    std::vector<std::string> notes;
    std::string error;
    bool identified = false;
    bool looksLikeBios = false;
    std::vector<std::string> lines;  // the text form's detail lines
};

// output.cpp: the texts of a result, its text block and its JSON object.
std::string str(const Text& t);
// ROM bytes as the PC's screen shows them: code page 437 glyphs in UTF-8.
std::string cp437(const std::string& bytes);
std::string bytesText(size_t n);
// "8 KB", "0.5 KB" or "3 bytes": what a count of bytes covers.
std::string coverText(size_t n);
std::string kbText(size_t n);
std::string aOrAn(const std::string& next);
// "  Label                 = value", with a long value wrapped beneath.
void add(Found& f, const std::string& label, const std::string& value);
// A further line of the value above.
void more(Found& f, const std::string& value);
std::string textBlock(const Found& f);
Json jsonOf(const Found& f);

// judge.cpp: an option ROM or a BIOS image, judged by the probe's own
// routines on a simulated PC that holds just that image.
void optionRom(Found& f, const uint8_t* bytes, size_t n);
void bios(Found& f, const uint8_t* bytes, size_t n);

// publicDumps.cpp: names an image the report's catalogues lack from the
// table of public dumps, and says so in f; false when it is none of them.
bool publicDump(Found& f, bool optionRom, const uint8_t* bytes, size_t n);
// The same for a file that is no ROM image alone: a character ROM, or one
// chip of a BIOS that spans several, named by the file's CRC-32.
bool publicPart(Found& f);

// image.cpp: what the bytes of one file, member or pair are, as one
// result or several (a BIOS image and the option ROMs inside it).
std::vector<Found> identifyBytes(Found base, const std::vector<uint8_t>& bytes);

}  // namespace app::identify
