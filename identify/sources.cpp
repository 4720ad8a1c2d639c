// Where dumps come from: files, standard input, folders walked in name
// order, archives member by member and EVEN+ODD pairs of chips; the counts
// behind the exit status, and the entries of identify.h.
#include "identify/identify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "identify/archive.h"
#include "identify/found.h"
#include "sim/hostio.h"
#include "sim/images.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using identify::archiveForm;
using identify::ArchiveForm;
using identify::formText;
using identify::Found;
using identify::identifyBytes;
using identify::Json;
using identify::jsonOf;
using identify::textBlock;
using identify::tooLarge;

// A member of an archive: its bytes, or (fault not empty) why it could
// not be read.
struct Member {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string fault;
};

// An archive read from a pipe is held whole; up to this size.
constexpr size_t kPipedArchiveMaxSize = 64u << 20;

// Walks the names given, identifying what it finds, and keeps the counts
// that the exit status comes from.
class Identifier {
public:
    Identifier(bool json, std::ostream& out, std::ostream& err) : json_(json), out_(out), err_(err) {}

    void name(const std::string& arg) {
        if (arg == "-") return standardInput();
        struct stat st {};
        if (stat(arg.c_str(), &st) != 0) {
            int e = errno;
            if (arg.find('+') != std::string::npos && e == ENOENT) {
                pair(arg);
                return;
            }
            Found f = named(arg);
            fail(f, std::string("cannot open: ") + std::strerror(e), false);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            std::error_code ec;
            fs::path root = fs::canonical(arg, ec);
            const int before = found_;
            if (folder(arg, ec ? fs::path(arg) : root) && found_ == before) {
                err_ << "hdcprobe: " << sim::shownName(arg) << ": no file found in the folder\n";
                said_ = true;
            }
        } else if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) {
            // A pipe too, as the shell's <(unzip -p set.zip bios.bin) gives one.
            file(arg, S_ISFIFO(st.st_mode));
        } else {
            Found f = named(arg);
            fail(f, "not a regular file, a pipe or a folder", true);
        }
    }

    // The members of the archive path, read from the file or, given them,
    // from its bytes.
    void archive(const std::string& path, const ArchiveForm& form, const std::vector<uint8_t>* bytes = nullptr) {
        // The members are held back until the archive's end, so that two
        // chips side by side are paired as a folder's are; past 64 MB of
        // them, the rest go one by one.
        std::vector<Member> held;
        size_t heldBytes = 0;
        bool streaming = false;
        auto hold = [&](Member m) {
            if (streaming) return member(path, m);
            heldBytes += m.bytes.size();
            held.push_back(std::move(m));
            if (heldBytes <= kPipedArchiveMaxSize) return;
            for (const Member& h : held) member(path, h);
            held.clear();
            streaming = true;
        };
        auto take = [&](const std::string& name, const std::vector<uint8_t>& b) { hold({name, b, ""}); };
        bool faulted = false;
        auto fault = [&](const std::string& name, const std::string& reason) {
            hold({name, {}, reason});
            faulted = true;
        };
        const int n = bytes ? identify::readArchive(path, *bytes, form, take, fault)
                            : identify::readArchive(path, form, take, fault);
        if (!streaming) members(path, held);
        if (n == 0 && !faulted) {
            Found f = named(path);
            fail(f, "an empty " + std::string(form.what) + ": it holds no file", true, true);
        }
    }

    // The members of an archive, each with its bytes or why it could not
    // be read; two chips side by side in one of its folders as one pair.
    void members(const std::string& path, const std::vector<Member>& list) {
        std::map<std::string, std::vector<Chip>> folders;
        for (const Member& m : list)
            if (m.fault.empty()) folders[m.name.substr(0, m.name.rfind('/') + 1)].push_back({m.name, m.bytes, false});
        Pairs pairs;
        for (auto& [folder, chips] : folders) {
            Pairs some = pairsIn(std::move(chips),
                                 [&](const std::string& a, const std::string& b) { return named(path, a + "+" + b); });
            pairs.first.merge(some.first);
            pairs.second.merge(some.second);
        }
        for (const Member& m : list) {
            if (m.fault.empty() && pairs.second.count(m.name)) continue;
            if (auto p = pairs.first.find(m.name); m.fault.empty() && p != pairs.first.end())
                report(p->second.found, p->second.bytes);
            else
                member(path, m);
        }
    }

    void member(const std::string& path, const Member& m) {
        Found f = named(path, m.name);
        if (!m.fault.empty())
            fail(f, m.fault, true);
        else if (m.bytes.empty())
            fail(f, "the member is empty", true, true);
        else
            report(f, m.bytes);
    }

    // The start of a file (onDisk: it can be read again from path), or all
    // of a pipe's.
    void held(const std::string& path, const std::vector<uint8_t>& bytes, bool onDisk) {
        Found f = named(path);
        if (auto form = archiveForm(bytes)) {
            if (!form->readable) return fail(f, identify::unreadableForm(*form), true);
            if (onDisk) return archive(path, *form);
            if (bytes.size() > kPipedArchiveMaxSize)
                return fail(f,
                            formText(*form) + " of over " + std::to_string(kPipedArchiveMaxSize >> 20)
                                + " MB on a pipe: give it as a file",
                            true);
            return archive(path, *form, &bytes);
        }
        if (bytes.empty()) return fail(f, "the file is empty", true, true);
        if (bytes.size() > kIdentifyMaxSize) return fail(f, tooLarge(), true);
        report(f, bytes);
    }

    int finish() {
        if (json_) out_ << Json(documents_).dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        if (found_ == 0) {
            if (!said_) err_ << "hdcprobe: --identify: no file found\n";
            return kIdentifyNoFiles;
        }
        if (unidentified_ == 0 && nonRoms_ == 0) return kIdentifyAll;
        // What holds no ROM image (text, random bytes, nothing at all)
        // leaves the ROM images' status alone; what could not be read may
        // have been one, and counts as not identified.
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

    // A line on standard error; empty is what holds nothing, and counts
    // as no ROM image.
    void fail(Found& f, const std::string& reason, bool found, bool empty = false) {
        err_ << "hdcprobe: " << sim::shownName(f.name) << ": " << reason << "\n";
        f.error = reason;
        said_ = true;
        if (found) ++found_;
        ++(empty ? nonRoms_ : unidentified_);
        if (json_) documents_.push_back(jsonOf(f));
    }

    void report(const Found& base, const std::vector<uint8_t>& bytes) {
        ++found_;
        std::vector<Found> results = identifyBytes(base, bytes);
        // Archives are opened one level deep: a member that is one is said
        // to be, not passed off as some unknown file.
        if (!base.member.empty() && results[0].kind == "not a ROM image")
            if (auto form = archiveForm(bytes))
                results[0].notes.push_back(formText(*form) + " inside the archive, not opened");
        for (const Found& f : results) {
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
            if (blocks_++ != 0) out_ << "\n";
            out_ << textBlock(f);
        }
    }

    // A file, or (pipe) one read once.
    void file(const std::string& path, bool pipe = false) {
        std::vector<uint8_t> bytes;
        std::string reason;
        // A pipe is read once: an archive on it is held whole.
        if (!sim::readFileStart(path, pipe ? kPipedArchiveMaxSize : kIdentifyMaxSize, bytes, reason)) {
            Found f = named(path);
            return fail(f, reason, true);
        }
        held(path, bytes, !pipe);
    }

    // "-": standard input, read once as a pipe is.
    void standardInput() {
        Found f = named("-");
        if (isatty(0)) return fail(f, "standard input is a terminal: send a file to it through a pipe", true);
        std::vector<uint8_t> bytes;
        uint8_t buf[65536];
        while (bytes.size() <= kPipedArchiveMaxSize) {
            const ssize_t n = read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(f, std::string("cannot read: ") + std::strerror(errno), true);
            if (n == 0) break;
            bytes.insert(bytes.end(), buf, buf + n);
        }
        held("-", bytes, false);
    }

    // False when the folder cannot be read (and says so).
    bool folder(const std::string& dir, const fs::path& root) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) {
            Found f = named(dir);
            fail(f, "cannot read the folder: " + ec.message(), true);
            return false;
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> paths, files;
        for (const std::string& n : names) {
            paths.push_back(dir + (dir.back() == '/' ? "" : "/") + n);
            std::error_code e;
            if (fs::is_regular_file(paths.back(), e)) files.push_back(paths.back());
        }
        std::vector<Chip> chips;
        for (const std::string& path : files) {
            Chip chip{path, {}, false};
            std::string reason;
            if (sim::readFileStart(path, kIdentifyMaxSize / 2, chip.bytes, reason)) chips.push_back(std::move(chip));
        }
        const Pairs pairs = pairsIn(std::move(chips),
                                    [](const std::string& a, const std::string& b) { return named(a + "+" + b); });
        for (const std::string& path : paths) {
            if (pairs.second.count(path)) continue;
            if (auto p = pairs.first.find(path); p != pairs.first.end()) {
                report(p->second.found, p->second.bytes);
                continue;
            }
            std::error_code e;
            fs::file_status link = fs::symlink_status(path, e);
            if (fs::is_symlink(link)) {
                fs::path target = fs::canonical(path, e);
                std::string rel = e ? std::string() : target.lexically_relative(root).string();
                if (e) {
                    Found f = named(path);
                    fail(f, "a symbolic link to nothing", true);
                } else if (rel.empty() || rel == ".." || rel.rfind("../", 0) == 0) {
                    err_ << "hdcprobe: " << sim::shownName(path) << ": a symbolic link out of the folder, not followed\n";
                } else if (fs::is_regular_file(target, e)) {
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
                err_ << "hdcprobe: " << sim::shownName(path) << ": not a regular file, skipped\n";
        }
        return true;
    }

    struct Joined {
        Found found;
        std::vector<uint8_t> bytes;
    };
    // A file or member that may be one of two chips, by its name.
    struct Chip {
        std::string name;
        std::vector<uint8_t> bytes;
        bool biosAlone;
    };
    // The pairs a folder holds, by the name of the first file in name
    // order; and the second file of each, which is not looked at alone.
    using Pairs = std::pair<std::map<std::string, Joined>, std::set<std::string>>;
    // What a pair of the two names is called.
    using Namer = std::function<Found(const std::string&, const std::string&)>;

    // Two chips of a board lie side by side in its folder: files of one
    // size that --identify names nothing alone, joined as even and odd
    // bytes or as low and high halves. Only two of a size: with more, which
    // belong together is a guess.
    static Pairs pairsIn(std::vector<Chip> chips, const Namer& namer) {
        std::map<size_t, std::vector<Chip>> bySize;
        for (Chip& chip : chips) {
            if (chip.bytes.empty() || chip.bytes.size() > kIdentifyMaxSize / 2 || archiveForm(chip.bytes)) continue;
            const Found alone = identifyBytes(Found(), chip.bytes)[0];
            // A high half holds the reset vector and is shaped as a BIOS
            // alone; one the tables do not name may still be a half.
            chip.biosAlone = alone.kind == "motherboard BIOS" && !alone.identified;
            if (alone.kind != "not a ROM image" && alone.kind != "part of a BIOS image" && !chip.biosAlone) continue;
            bySize[chip.bytes.size()].push_back(std::move(chip));
        }
        Pairs pairs;
        for (auto& [size, group] : bySize) {
            if (group.size() != 2) continue;
            std::optional<Joined> taken = joined(group[0], group[1], namer);
            if (!taken) continue;
            pairs.second.insert(group[1].name);
            pairs.first.emplace(group[0].name, std::move(*taken));
        }
        return pairs;
    }

    // The first way of joining a and b that gives a BIOS the tables name;
    // else, where neither is a BIOS alone, the first that gives one shaped
    // as a BIOS: a jump at its reset vector and a model byte of the PC
    // family (F8h to FFh).
    static std::optional<Joined> joined(const Chip& a, const Chip& b, const Namer& namer) {
        std::optional<Joined> shaped;
        for (int way = 0; way < 4; ++way) {
            const Chip& first = way % 2 == 0 ? a : b;
            const Chip& second = way % 2 == 0 ? b : a;
            const bool interleaved = way < 2;
            std::vector<uint8_t> bytes = join(first.bytes, second.bytes, interleaved);
            Found f = namer(first.name, second.name);
            f.parts = {first.name, second.name};
            f.pairedAs = interleaved ? "even and odd chips" : "low and high halves";
            f.notes.push_back(joinedFrom(first.name, second.name, interleaved));
            f.notes.push_back("two files of " + identify::bytesText(first.bytes.size())
                              + " side by side, neither named alone: joined as " + f.pairedAs);
            const Found judged = identifyBytes(f, bytes)[0];
            const bool bios = judged.kind == "motherboard BIOS" || judged.kind == "diagnostic ROM";
            if (bios && judged.identified) return Joined{f, std::move(bytes)};
            const uint8_t model = bytes[bytes.size() - 2];
            if (bios && !shaped && !a.biosAlone && !b.biosAlone && model >= 0xF8
                && sim::jumpsAtResetVector(bytes.data(), bytes.size()))
                shaped = Joined{f, std::move(bytes)};
        }
        return shaped;
    }

    // Two chips of one size as one image: even and odd bytes, or low and
    // high halves.
    static std::vector<uint8_t> join(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                                     bool interleaved) {
        const size_t n = first.size();
        std::vector<uint8_t> bytes(2 * n);
        for (size_t i = 0; i < n; ++i) {
            bytes[interleaved ? 2 * i : i] = first[i];
            bytes[interleaved ? 2 * i + 1 : n + i] = second[i];
        }
        return bytes;
    }

    static std::string joinedFrom(const std::string& first, const std::string& second, bool interleaved) {
        const std::string one = sim::shownName(first), other = sim::shownName(second);
        return interleaved ? "even bytes from " + one + ", odd bytes from " + other
                           : "low half from " + one + ", high half from " + other;
    }

    // "EVEN+ODD": two chips of a 16-bit board, interleaved byte by byte.
    void pair(const std::string& arg) {
        size_t plus = arg.find('+');
        for (size_t p = plus; p != std::string::npos; p = arg.find('+', p + 1)) {
            struct stat a {
            }, b{};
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
            // Up to the limit and one more, so that a larger file is told apart.
            if (!sim::readFileStart(names[i], kIdentifyMaxSize / 2, halves[i], reason))
                return fail(f, sim::shownName(names[i]) + ": " + reason, reason.rfind("cannot open", 0) != 0);
            if (halves[i].empty()) return fail(f, sim::shownName(names[i]) + ": the file is empty", true);
            if (halves[i].size() > kIdentifyMaxSize / 2)
                return fail(f, sim::shownName(names[i]) + ": too large for one of two chips: over 512 KB", true);
        }
        if (halves[0].size() != halves[1].size())
            return fail(f,
                        "the two chips differ in size: " + std::to_string(halves[0].size()) + " and "
                            + std::to_string(halves[1].size()) + " bytes",
                        true);
        f.notes.push_back(joinedFrom(even, odd, true));
        report(f, join(halves[0], halves[1], true));
    }

    bool json_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<Json> documents_;
    int blocks_ = 0;
    int found_ = 0;
    int identified_ = 0, unidentified_ = 0, nonRoms_ = 0;
    bool said_ = false;  // a line on standard error already
};

}  // namespace

// Gives text blocks alone, parted by a blank line as in report(), and keeps no counts. The bytes
// are not opened as an archive here.
std::string identifyImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    Found base;
    base.name = base.path = name;
    std::string out;
    for (const Found& f : identifyBytes(base, bytes)) out += (out.empty() ? "" : "\n") + textBlock(f);
    return out;
}

// One Identifier serves all paths, so the exit status and the JSON array cover the whole run.
int identifyFiles(const std::vector<std::string>& paths, bool json, std::ostream& out, std::ostream& err) {
    Identifier identifier(json, out, err);
    for (const std::string& path : paths) identifier.name(path);
    return identifier.finish();
}

int identifyHeld(const std::string& name, const std::vector<uint8_t>& bytes, bool json, std::ostream& out,
                 std::ostream& err) {
    Identifier identifier(json, out, err);
    identifier.held(name, bytes, false);
    return identifier.finish();
}

std::string archiveFormOf(const std::vector<uint8_t>& head, bool* readable) {
    auto form = archiveForm(head);
    if (readable) *readable = form && form->readable;
    return form ? formText(*form) : "";
}

}  // namespace app
