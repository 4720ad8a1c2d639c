/*
 * Turns the TOML text of a machine profile into a MachineConfig, or into a one-line error.
 * loadProfileFile reads a file up to a size limit and hands its text to loadProfileText, which
 * turns away binary data, then text that nests too deeply, and only then calls the TOML parser.
 * The Loader walks the parsed tables, checks keys, types and ranges, reads or makes the ROM images
 * and finally compares their address ranges. A fault it finds travels as a ProfileError to
 * loadProfileText, which adds source name, line and column and returns an empty optional.
 */
#include "profiles/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "profiles/toml.h"
#include "sim/cp437.h"
#include "sim/disk.h"
#include "sim/hex.h"
#include "sim/hostio.h"
#include "sim/images.h"
#include "sim/memory.h"
#include "sim/standin.h"

namespace sim {

namespace {

// Thrown inside the loader only; turned into the one-line message.
struct ProfileError {
    toml::source_position where;
    std::string what;
};

[[noreturn]] void fail(const toml::node& node, const std::string& what) { throw ProfileError{node.source().begin, what}; }
// A wrong key is pointed at where it is written, not at its value.
[[noreturn]] void fail(const toml::key& key, const std::string& what) { throw ProfileError{key.source().begin, what}; }

std::string typeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number";
        case toml::node_type::boolean:
            return "a boolean";
        // TOML has separate date, time and date-time types; all of them end up here.
        default:
            return "a date or time";
    }
}

// "C8000h", as the report writes addresses.
std::string hexAddress(uint32_t address) { return hex(address, 5) + "h"; }

// Builds one MachineConfig from one parsed table. It keeps pointers into that table, so the table
// must outlive it. An object serves a single load: romNodes_ is not cleared, and after a second
// call its indexes would no longer match those of extraRoms.
class Loader {
public:
    Loader(std::string baseDir) : baseDir_(std::move(baseDir)) {}

    MachineConfig load(const toml::table& root) {
        // An empty table has no key to point at, so the error is placed at the start of the text.
        if (root.empty()) throw ProfileError{{1, 1}, "the profile is empty: describe at least the cpu or a ROM"};
        checkKeys(root, "",
                  {"name", "description", "cpu", "clock", "keys", "bios", "option_rom", "roms", "memory", "vectors",
                   "drives", "disk"});
        MachineConfig m;
        // Both drives are made absent before the [drives] table is read, so a profile that lists
        // only 80 has no drive 81. Without a [drives] table the defaults of MachineConfig stay.
        if (root.get("drives")) {
            // Drives the profile lists are all there is.
            m.disk.drives[0] = absentDrive();
            m.disk.drives[1] = absentDrive();
        }
        if (auto* n = root.get("name")) m.name = string(*n, "name");
        if (auto* n = root.get("description")) m.description = string(*n, "description");
        if (auto* n = root.get("cpu")) {
            auto cpu = parseCpuFamily(string(*n, "cpu"));
            if (!cpu) fail(*n, "cpu: not a processor family (8088, 8086, v20, v30, 80186, 80188, 80286, 80386, 80486)");
            m.cpu = *cpu;
        }
        if (auto* n = root.get("clock")) {
            auto d = parseDateTime(string(*n, "clock"));
            if (!d) fail(*n, "clock: not a date and time \"YYYY-MM-DD HH:MM:SS\" (years 1980 to 2099)");
            m.clock = d;
        }
        if (auto* n = root.get("keys")) m.keys = string(*n, "keys");
        if (auto* n = root.get("bios")) m.bios = bios(table(*n, "bios"));
        if (auto* n = root.get("option_rom")) m.optionRom = optionRom(table(*n, "option_rom"));
        if (auto* n = root.get("roms")) extraRoms(array(*n, "roms"), m);
        // Memory entries precede the vectors in m.patches, whatever their order in the profile.
        if (auto* n = root.get("memory")) patches(array(*n, "memory"), m);
        if (auto* n = root.get("vectors")) vectors(table(*n, "vectors"), m);
        if (auto* n = root.get("drives")) drives(table(*n, "drives"), m);
        if (auto* n = root.get("disk")) disk(table(*n, "disk"), m);
        // This has to come last, since it compares the BIOS, the option ROM and the extra ROMs,
        // which are all in place only now.
        checkOverlaps(m);
        return m;
    }

private:
    // A key outside the allowed list stops the load, so a misspelt key is reported instead of
    // being passed over in silence. An empty where stands for the top level of the profile.
    static void checkKeys(const toml::table& t, const std::string& where, std::initializer_list<const char*> allowed) {
        std::set<std::string> ok(allowed.begin(), allowed.end());
        for (auto&& entry : t) {
            const toml::key& key = entry.first;
            if (!ok.count(std::string(key.str())))
                fail(key, "unknown key '" + std::string(key.str()) + "'" + (where.empty() ? "" : " in [" + where + "]"));
        }
    }

    // Returns a reference into the parsed tree, not a copy, as array below does too; callers keep
    // addresses of nodes found through it.
    static const toml::table& table(const toml::node& n, const std::string& key) {
        if (!n.is_table()) fail(n, key + ": expected a table, found " + typeName(n));
        return *n.as_table();
    }
    static const toml::array& array(const toml::node& n, const std::string& key) {
        if (!n.is_array()) fail(n, key + ": expected an array of tables, found " + typeName(n));
        return *n.as_array();
    }
    // No type is converted: a bare 8088 is an integer in TOML and is refused where a string is
    // expected.
    static std::string string(const toml::node& n, const std::string& key) {
        if (!n.is_string()) fail(n, key + ": expected a string, found " + typeName(n));
        return n.as_string()->get();
    }
    static bool boolean(const toml::node& n, const std::string& key) {
        if (!n.is_boolean()) fail(n, key + ": expected true or false, found " + typeName(n));
        return n.as_boolean()->get();
    }
    // Both bounds are inclusive. The test is made on the 64-bit value, before callers narrow it:
    // 256 for a byte field fails here instead of wrapping to 0.
    static int64_t integer(const toml::node& n, const std::string& key, int64_t lo, int64_t hi) {
        if (!n.is_integer()) fail(n, key + ": expected an integer, found " + typeName(n));
        int64_t v = n.as_integer()->get();
        if (v < lo || v > hi)
            fail(n, key + ": " + std::to_string(v) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    }

    // A CRC-32 as 8 hex digits ("19F624A8") or an integer (0x19F624A8).
    static uint32_t crc(const toml::node& n, const std::string& key) {
        if (n.is_integer()) return static_cast<uint32_t>(integer(n, key, 0, 0xFFFFFFFFLL));
        std::string s = string(n, key);
        // With the length and the digits checked first, stoul cannot throw, and it never sees the
        // sign, blank or 0x prefix that it would accept.
        if (s.size() != 8 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            fail(n, key + ": expected 8 hex digits such as \"19F624A8\"");
        return static_cast<uint32_t>(std::stoul(s, nullptr, 16));
    }

    // "SEG:OFF" in hex, or a linear address below 1 MB: an integer, or five
    // hex digits as the report shows one ("C8000"). Four digits are no
    // linear address: "F000" would as likely mean the segment.
    static uint32_t address(const toml::node& n, const std::string& key) {
        if (n.is_integer()) return static_cast<uint32_t>(integer(n, key, 0, kMemorySize - 1));
        std::string s = string(n, key);
        // Five hex digits give FFFFFh at most, so this form needs no range check.
        if (s.size() == 5 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            return static_cast<uint32_t>(std::stoul(s, nullptr, 16));
        uint16_t seg = 0, off = 0;
        if (!parseSegOff(s, seg, off))
            fail(n, key + ": bad address '" + s
                        + "': expected hex SEG:OFF such as \"C800:0000\" or a linear address such as \"C8000\"");
        // C800:0000 gives C800h * 16 + 0 = C8000h. A segment near the top can pass the megabyte:
        // FFFF:0010 gives 100000h, which is refused below.
        uint32_t linearAddress = seg * 16u + off;
        if (linearAddress >= kMemorySize) fail(n, key + ": address '" + s + "' lies beyond the first megabyte");
        return linearAddress;
    }

    // Joins a relative path to the base directory, so files are found next to the profile and not
    // in the current directory. An absolute path, an empty one, or any path with the base empty or
    // "." comes back unchanged.
    std::string path(const std::string& p) const {
        if (p.empty() || p[0] == '/' || baseDir_.empty() || baseDir_ == ".") return p;
        return baseDir_ + "/" + p;
    }

    // The error shows the path after joining, so the user sees which file was really tried.
    std::vector<uint8_t> imageFile(const toml::node& n, const std::string& key, size_t maxSize) const {
        std::string file = path(string(n, key));
        std::string reason;
        auto bytes = readImageFile(file, maxSize, reason);
        if (!bytes) fail(n, key + ": " + quotedName(file) + ": " + reason);
        return *bytes;
    }

    // A stand-in that cannot be made is pointed at the value most likely
    // at fault: the first key that is given and whose word the reason holds.
    [[noreturn]] static void standInFailure(const toml::table& t, const std::string& section, const std::string& why,
                                            std::initializer_list<std::pair<const char*, const char*>> keys) {
        // Order matters: an empty word is found in every reason, so pairs with one match whenever
        // their key is given and have to stand last, as the fallback.
        for (const auto& [word, key] : keys)
            if (auto* n = t.get(key); n && why.find(word) != std::string::npos) fail(*n, section + "." + key + ": " + why);
        // None of the keys fits, so the whole table is pointed at.
        fail(t, section + ": " + why);
    }

    std::vector<uint8_t> bios(const toml::table& t) const {
        checkKeys(t, "bios", {"file", "size", "crc32", "model_byte", "date", "banner", "banner_offset"});
        if (auto* f = t.get("file")) {
            for (const char* k : {"size", "crc32", "model_byte", "date", "banner", "banner_offset"})
                if (auto* other = t.get(k))
                    fail(*other, std::string("bios: '") + k + "' describes a stand-in image; it cannot go with 'file'");
            return imageFile(*f, "bios.file", kBiosImageMaxSize);
        }
        BiosStandIn params;
        // Each key is optional; one that is not given leaves the default of BiosStandIn in place.
        if (auto* n = t.get("size")) params.size = static_cast<size_t>(integer(*n, "bios.size", 1, kBiosMaxSize));
        if (auto* n = t.get("crc32")) params.crc = crc(*n, "bios.crc32");
        if (auto* n = t.get("model_byte")) params.modelByte = static_cast<uint8_t>(integer(*n, "bios.model_byte", 0, 255));
        if (auto* n = t.get("date")) {
            params.dateText = string(*n, "bios.date");
            if (params.dateText.size() > 8) fail(*n, "bios.date: at most 8 characters");
        }
        if (auto* n = t.get("banner")) params.banner = string(*n, "bios.banner");
        if (auto* n = t.get("banner_offset"))
            params.bannerOffset = static_cast<uint32_t>(integer(*n, "bios.banner_offset", 0, 8191));
        std::string why;
        auto image = makeBiosStandIn(params, &why);
        // An empty image is the sign of failure, and why then holds the reason whose words choose
        // the key to point at.
        if (image.empty())
            standInFailure(
                t, "bios", why,
                {{"CRC", "crc32"}, {"model byte", "model_byte"}, {"date", "date"}, {"banner", "banner"}, {"", "size"}});
        return image;
    }

    std::vector<uint8_t> optionRom(const toml::table& t) const {
        checkKeys(t, "option_rom", {"file", "size_byte", "image_size", "crc32", "zero_checksum", "text", "text_offset"});
        const size_t maxSize = kOptionRomLimit - kOptionRomBase;
        if (auto* f = t.get("file")) {
            for (const char* k : {"size_byte", "image_size", "crc32", "zero_checksum", "text", "text_offset"})
                if (auto* other = t.get(k))
                    fail(*other,
                         std::string("option_rom: '") + k + "' describes a stand-in image; it cannot go with 'file'");
            return imageFile(*f, "option_rom.file", maxSize);
        }
        OptionRomStandIn params;
        if (auto* n = t.get("size_byte"))
            params.sizeByte = static_cast<uint8_t>(integer(*n, "option_rom.size_byte", 0, 255));
        // An option ROM opens with 55h, AAh and a size byte, so an image has at least 3 bytes and
        // a text can start at offset 3 at the earliest.
        if (auto* n = t.get("image_size"))
            params.imageSize = static_cast<size_t>(integer(*n, "option_rom.image_size", 3, maxSize));
        if (auto* n = t.get("crc32")) params.crc = crc(*n, "option_rom.crc32");
        if (auto* n = t.get("zero_checksum")) params.zeroChecksum = boolean(*n, "option_rom.zero_checksum");
        if (auto* n = t.get("text")) params.text = string(*n, "option_rom.text");
        if (auto* n = t.get("text_offset"))
            params.textOffset = static_cast<uint32_t>(integer(*n, "option_rom.text_offset", 3, maxSize - 1));
        std::string why;
        auto image = makeOptionRomStandIn(params, &why);
        if (image.empty())
            standInFailure(
                t, "option_rom", why,
                {{"CRC", "crc32"}, {"text", "text"}, {"checksum", "zero_checksum"}, {"", "image_size"}, {"", "size_byte"}});
        // The range test above covers only a given image_size, so the finished length is tested as
        // well. Both words are empty here: the error goes to image_size if given, else to
        // size_byte, else to the table.
        if (image.size() > maxSize)
            standInFailure(t, "option_rom", "the image would reach past EFFFFh", {{"", "image_size"}, {"", "size_byte"}});
        return image;
    }

    void extraRoms(const toml::array& a, MachineConfig& m) {
        for (const toml::node& item : a) {
            const toml::table& t = table(item, "roms");
            checkKeys(t, "roms", {"address", "file"});
            auto* addr = t.get("address");
            auto* file = t.get("file");
            if (!addr) fail(t, "roms: an entry needs an 'address'");
            if (!file) fail(t, "roms: an entry needs a 'file'");
            ExtraRom rom;
            rom.address = address(*addr, "roms.address");
            // The limit is the room left up to the end of memory: an image at F0000h may have
            // 100000h - F0000h = 10000h bytes.
            rom.bytes = imageFile(*file, "roms.file", kMemorySize - rom.address);
            m.extraRoms.push_back(rom);
            // Pushed in step with extraRoms, so that checkOverlaps can point at the address of
            // entry i.
            romNodes_.push_back(addr);
        }
    }

    void patches(const toml::array& a, MachineConfig& m) {
        for (const toml::node& item : a) {
            const toml::table& t = table(item, "memory");
            checkKeys(t, "memory", {"address", "bytes", "text"});
            auto* addr = t.get("address");
            if (!addr) fail(t, "memory: an entry needs an 'address'");
            MemoryPatch patch;
            patch.address = address(*addr, "memory.address");
            auto* bytes = t.get("bytes");
            auto* text = t.get("text");
            // An entry has exactly one source of bytes: neither is refused here, both on the next
            // line.
            if (bytes == nullptr && text == nullptr) fail(t, "memory: an entry needs either 'bytes' or 'text'");
            if (bytes != nullptr && text != nullptr) fail(*text, "memory: an entry has 'bytes' or 'text', not both");
            if (bytes) {
                if (!bytes->is_array())
                    fail(*bytes, "memory.bytes: expected an array of integers, found " + typeName(*bytes));
                // Each element is checked on its own, so an error points at the wrong number and
                // not at the whole array.
                for (const toml::node& b : *bytes->as_array())
                    patch.bytes.push_back(static_cast<uint8_t>(integer(b, "memory.bytes", 0, 255)));
            } else {
                // The PC's own bytes: "\u00E9" and "é" are both 82h, as the
                // screen shows it.
                std::string s = string(*text, "memory.text");
                std::string missing;
                auto bytes = utf8ToCp437(s, missing);
                if (!bytes) fail(*text, "memory.text: '" + missing + "' has no code page 437 character");
                patch.bytes = *bytes;
            }
            // Tested once the byte count is known. A patch may end exactly at the top: one byte at
            // FFFFFh passes, two do not.
            if (patch.address + patch.bytes.size() > kMemorySize)
                fail(*addr, "memory.address: " + std::to_string(patch.bytes.size())
                                + (patch.bytes.size() == 1 ? " byte" : " bytes") + " from " + hexAddress(patch.address)
                                + " reach past the first megabyte");
            m.patches.push_back(patch);
        }
    }

    static void vectors(const toml::table& t, MachineConfig& m) {
        for (auto&& [key, value] : t) {
            std::string k(key.str());
            // One or two hex digits keep the number within 00h to FFh. Upper and lower case and a
            // missing leading zero are accepted, so "d" and "0D" name the same interrupt.
            if (k.empty() || k.size() > 2 || k.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                fail(key, "vectors: '" + k + "' is not an interrupt number in hex (00 to FF)");
            unsigned number = static_cast<unsigned>(std::stoul(k, nullptr, 16));
            std::string s = string(value, "vectors." + k);
            uint16_t seg = 0, off = 0;
            if (!parseSegOff(s, seg, off))
                fail(value, "vectors." + k + ": bad address '" + s + "': expected hex SEG:OFF such as \"C800:0760\"");
            // Interrupt 0Dh goes into fields of its own; the other vectors become memory patches.
            if (number == 0x0D) {
                m.int0dSegment = seg;
                m.int0dOffset = off;
            } else {
                MemoryPatch p;
                // A real-mode vector takes four bytes at number * 4: the offset, then the segment,
                // low byte first in both. For 13 = "C800:0760" the address is 4Ch and the bytes
                // are 60h 07h 00h C8h.
                p.address = number * 4;
                p.bytes = {static_cast<uint8_t>(off), static_cast<uint8_t>(off >> 8), static_cast<uint8_t>(seg),
                           static_cast<uint8_t>(seg >> 8)};
                m.patches.push_back(p);
            }
        }
    }

    void drives(const toml::table& t, MachineConfig& m) const {
        for (auto&& [key, value] : t) {
            std::string k(key.str());
            // Drive 80h is index 0 and 81h is index 1. The key is compared as text, so no other
            // spelling is accepted.
            int index = k == "80" ? 0 : k == "81" ? 1 : -1;
            if (index < 0) fail(key, "drives: '" + k + "' is not a drive; use 80 or 81");
            const toml::table& d = table(value, "drives." + k);
            checkKeys(d, "drives." + k, {"present", "geometry", "image"});
            // Starts from the defaults of DriveConfig, not from the absent drive that load stored;
            // a key left out here keeps such a default.
            DriveConfig drive;
            if (auto* n = d.get("present")) drive.present = boolean(*n, "drives." + k + ".present");
            if (auto* n = d.get("geometry")) {
                if (!n->is_array() || n->as_array()->size() != 3)
                    fail(*n, "drives." + k + ".geometry: expected [cylinders, heads, sectors]");
                const toml::array& g = *n->as_array();
                const std::string key = "drives." + k + ".geometry";
                // These are counts, not highest numbers: 1024 cylinders are numbered 0 to 1023,
                // the range that a fault's cylinder may have in [disk].
                drive.cylinders = static_cast<uint16_t>(integer(*g.get(0), key + " (cylinders)", 1, 1024));
                drive.heads = static_cast<uint8_t>(integer(*g.get(1), key + " (heads)", 1, 16));
                drive.sectors = static_cast<uint8_t>(integer(*g.get(2), key + " (sectors)", 1, 63));
            }
            if (auto* n = d.get("image")) {
                drive.imagePath = path(string(*n, "drives." + k + ".image"));
                // The image is checked against the drive, so the geometry has to be read before
                // this point.
                std::string problem = diskImageProblem(drive.imagePath, drive);
                if (!problem.empty()) fail(*n, "drives." + k + ".image: " + quotedName(drive.imagePath) + ": " + problem);
            }
            m.disk.drives[index] = drive;
        }
    }

    static void disk(const toml::table& t, MachineConfig& m) {
        checkKeys(t, "disk", {"diagnostics", "faults"});
        if (auto* n = t.get("diagnostics")) m.disk.diagnostics = boolean(*n, "disk.diagnostics");
        if (auto* n = t.get("faults")) {
            for (const toml::node& item : array(*n, "disk.faults")) {
                const toml::table& f = table(item, "disk.faults");
                checkKeys(f, "disk.faults", {"function", "status", "cylinder"});
                auto* fn = f.get("function");
                auto* st = f.get("status");
                if (!fn || !st) fail(f, "disk.faults: an entry needs 'function' and 'status'");
                DiskFault fault;
                fault.function = static_cast<uint8_t>(integer(*fn, "disk.faults.function", 0, 255));
                // Status 0 means success in the BIOS disk interface, so a fault starts at 1.
                fault.status = static_cast<uint8_t>(integer(*st, "disk.faults.status", 1, 255));
                if (auto* c = f.get("cylinder")) {
                    fault.cylinder = static_cast<uint16_t>(integer(*c, "disk.faults.cylinder", 0, 1023));
                    // It would never match anything else, so it would never fire.
                    if (!faultTakesCylinder(fault.function))
                        fail(*c, "disk.faults.cylinder: a cylinder applies only to seeks (0x0C) and reads (0x02)");
                }
                m.disk.faults.push_back(fault);
            }
        }
    }

    // ROM images may not lie on top of each other.
    void checkOverlaps(const MachineConfig& m) const {
        // The end is exclusive, so images that only touch do not overlap: one from C8000h to
        // C9FFFh has the end CA000h, and another may start there. Messages show end - 1, the last
        // address used.
        struct Span {
            uint32_t begin, end;
            std::string name;
        };
        std::vector<Span> spans;
        // The BIOS is placed so that it ends at the top of memory: an image of 8192 bytes starts
        // at 100000h - 2000h = FE000h.
        if (!m.bios.empty()) spans.push_back({kMemorySize - static_cast<uint32_t>(m.bios.size()), kMemorySize, "the BIOS"});
        if (!m.optionRom.empty())
            spans.push_back({kOptionRomBase, kOptionRomBase + static_cast<uint32_t>(m.optionRom.size()), "the option ROM"});
        for (size_t i = 0; i < m.extraRoms.size(); ++i) {
            const ExtraRom& r = m.extraRoms[i];
            Span mine{r.address, r.address + static_cast<uint32_t>(r.bytes.size()), "roms entry"};
            // Every extra ROM is compared with the spans before it and then joins them, so each
            // pair of extra ROMs is tested once and the later entry is the one reported.
            for (const Span& s : spans)
                if (mine.begin < s.end && s.begin < mine.end)
                    fail(*romNodes_[i], "roms.address: this image (" + hexAddress(mine.begin) + "-"
                                            + hexAddress(mine.end - 1) + ") overlaps " + s.name + " (" + hexAddress(s.begin)
                                            + "-" + hexAddress(s.end - 1) + ")");
            spans.push_back({mine.begin, mine.end, "an earlier roms entry"});
        }
    }

    std::string baseDir_;
    std::vector<const toml::node*> romNodes_;  // each entry's address
};

// How deep tables and arrays may nest: far more than any machine needs. The
// parser recurses once per level of a dotted key or table header without a
// limit of its own, so a key of thousands of dots would overflow the stack;
// the text is measured before it is parsed.
constexpr size_t kMaxNesting = 64;

// A profile is a few hundred bytes; this keeps a device or a huge file from
// being read without end.
constexpr size_t kMaxProfileSize = 1 << 20;

// Where the text first nests deeper than kMaxNesting, if it does: table
// header dots, dotted-key dots, open inline tables and arrays along the
// current path. Strings and comments are skipped; the dots of numbers
// and dates are values, not keys.
std::optional<toml::source_position> tooDeep(const std::string& text) {
    // One bracket or brace that is still open, innermost last.
    struct Open {
        bool inlineTable;
        size_t keyDots;  // of the key being read at this level
    };
    std::vector<Open> open;
    // headerDots belongs to the latest table header and stays after its closing bracket, since the
    // keys that follow lie inside that table. topKeyDots belongs to the current key outside any
    // bracket. openKeyDots is the sum of keyDots over all open levels, kept up to date so that the
    // depth test need not walk the vector.
    size_t headerDots = 0, topKeyDots = 0, openKeyDots = 0;
    // keyMode is true where a key may stand, and only there does a dot outside a header count as a
    // level.
    bool keyMode = true, inHeader = false;
    // The column starts at 0 because the loop adds 1 before it looks at a character.
    toml::source_position at{1, 0};
    const size_t n = text.size();
    auto newLine = [&] {
        ++at.line;
        at.column = 0;
        // Inside an open array a line end does not finish the value, so the state is reset only
        // when nothing is open.
        if (open.empty()) {
            keyMode = true;
            inHeader = false;
            topKeyDots = 0;
        }
    };
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        ++at.column;
        if (c == '\n') {
            newLine();
            continue;
        }
        // Stops just before the line end, so the next round of the loop counts it.
        if (c == '#') {
            while (i + 1 < n && text[i + 1] != '\n') ++i;
            continue;
        }
        // A string is skipped as a whole, because dots, brackets and # inside quotes are no
        // structure. This holds for quoted keys too: the dot in "a.b" adds no level.
        if (c == '"' || c == '\'') {
            const bool triple = i + 2 < n && text[i + 1] == c && text[i + 2] == c;
            i += triple ? 3 : 1;
            for (; i < n; ++i) {
                if (text[i] == '\n') {
                    if (!triple) break;  // an unclosed string: the parser says so
                    newLine();
                } else if (c == '"' && text[i] == '\\' && i + 1 < n && text[i + 1] != '\n') {
                    // Skips the escaped character, so that \" does not end the string.
                    // Single-quoted TOML strings have no escapes, hence the test for the double
                    // quote.
                    ++i;
                } else if (text[i] == c && (!triple || (i + 2 < n && text[i + 1] == c && text[i + 2] == c))) {
                    if (triple) i += 2;
                    break;
                }
            }
            if (i < n && text[i] == '\n') --i;  // the line end is counted above
            continue;
        }
        if (inHeader) {
            if (c == '.') ++headerDots;
            if (c == ']') inHeader = false;
        } else if (c == '[' && keyMode && open.empty()) {
            // A bracket opens a header only where a key could stand and nothing is open; elsewhere
            // it starts an array. A header gives its path from the root, so its dots are counted
            // afresh.
            inHeader = true;
            headerDots = 0;
            // Steps over the second bracket of an array-of-tables header such as [[roms]], which
            // would otherwise be looked at again.
            if (i + 1 < n && text[i + 1] == '[') ++i;
        } else if (c == '.' && keyMode) {
            if (open.empty()) {
                ++topKeyDots;
            } else {
                ++open.back().keyDots;
                ++openKeyDots;
            }
        } else if (c == '=') {
            // What follows is a value, so the dot in 1.5 is not counted.
            keyMode = false;
        } else if (c == '{' || c == '[') {
            open.push_back({c == '{', 0});
            // An inline table begins with a key, an array with a value.
            keyMode = c == '{';
        } else if (c == ',' && !open.empty()) {
            // The next element starts a new path at this level, so the dots of the finished key
            // are taken back: in {a.b = 1, c.d = 2} the two dots never add up.
            openKeyDots -= open.back().keyDots;
            open.back().keyDots = 0;
            keyMode = open.back().inlineTable;
        } else if ((c == '}' || c == ']') && !open.empty()) {
            // Closing a level takes its dots out of the sum before its entry is dropped, or the
            // sum would keep growing along the text.
            openKeyDots -= open.back().keyDots;
            open.pop_back();
            keyMode = false;
        }
        // Each dot and each open bracket counts as one level. Under [a.b], the text c.d = [ gives
        // 1 + 1 + 0 + 1 = 3. With no dots, 64 open brackets pass and the 65th is reported at its
        // own position.
        if (headerDots + topKeyDots + openKeyDots + open.size() > kMaxNesting) return at;
    }
    return std::nullopt;
}

std::string located(const std::string& source, const toml::source_position& where, const std::string& what) {
    std::ostringstream s;
    s << source << ":" << where.line << ":" << where.column << ": " << what;
    return s.str();
}

// A ROM dump or another binary file given to --machine: the parser would
// only say which byte it could not read, as if a text had a typo in it.
// TOML allows no control characters but tab and the line ends, so the
// first such byte tells a binary file.
std::optional<std::string> notAProfile(const std::string& text, const std::string& sourceName) {
    // Unsigned bytes are needed for the test below: as signed char, the bytes of a UTF-8 letter
    // would be negative and count as control characters.
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const std::string size = std::to_string(bytes.size()) + " bytes";
    // The ROM shapes are tried first, since they allow a message that names the right option; the
    // search for control characters follows for everything else.
    switch (romShape(bytes)) {
        case RomShape::optionRom:
            return located(sourceName, {1, 1},
                           "an option ROM image (" + size + ", 55h AAh at its start), not a machine profile: give it to "
                           "--option-rom, or put it in a profile's [option_rom] as file = \"...\"");
        case RomShape::bios:
            // A shorter text that happens to have the BIOS shape is not called a BIOS; it goes on
            // to the byte search below.
            if (bytes.size() >= 2048)
                return located(sourceName, {1, 1},
                               "a motherboard BIOS image (" + size + ", a jump at its reset vector), not a machine "
                               "profile: give it to --bios, or put it in a profile's [bios] as file = \"...\"");
            break;
        case RomShape::neither:
            break;
    }
    toml::source_position at{1, 1};
    for (uint8_t c : bytes) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            return located(sourceName, at,
                           "byte " + hex(c, 2) + "h: a binary file, not a machine profile (a TOML text); a ROM "
                           "image goes to --bios or --option-rom");
        }
        if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            // Continuation bytes of UTF-8 (10xxxxxx) do not move the column, so "é", stored as C3h
            // A9h, counts as one character.
            ++at.column;
        }
    }
    return std::nullopt;
}

}  // namespace

// Each stage that fails writes error and returns nullopt; on success error is left as it was.
std::optional<MachineConfig> loadProfileText(const std::string& text, const std::string& sourceName,
                                             const std::string& baseDir, std::string& error) {
    if (auto why = notAProfile(text, sourceName)) {
        error = *why;
        return std::nullopt;
    }
    if (auto where = tooDeep(text)) {
        error = located(sourceName, *where,
                        "tables and arrays nest more than " + std::to_string(kMaxNesting) + " levels deep");
        return std::nullopt;
    }
    // Declared outside the try blocks because the Loader reads from it, and keeps pointers into
    // it, after parsing is done.
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        std::string what(e.description());
        error = located(sourceName, e.source().begin, what);
        return std::nullopt;
    }
    try {
        return Loader(baseDir).load(root);
    } catch (const ProfileError& e) {
        error = located(sourceName, e.where, e.what);
        return std::nullopt;
    }
}

std::optional<MachineConfig> loadProfileFile(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readFileStart(path, kMaxProfileSize, bytes, reason)) {
        error = shownName(path) + ": " + reason;
        return std::nullopt;
    }
    const std::string text(bytes.begin(), bytes.end());
    // A file of exactly 1048576 bytes still passes.
    if (text.size() > kMaxProfileSize) {
        error = shownName(path) + ": larger than " + std::to_string(kMaxProfileSize) + " bytes: not a machine profile";
        return std::nullopt;
    }
    size_t slash = path.find_last_of('/');
    // The profile's directory becomes the base for its relative paths: "a/xt.toml" gives "a",
    // "xt.toml" gives ".", and "/xt.toml" gives "/", where the slash itself has to be kept.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    auto m = loadProfileText(text, shownName(path), dir, error);
    // A profile without a name takes the path as it was given, not the form shown in messages.
    if (m && m->name.empty()) m->name = path;
    return m;
}

}  // namespace sim
