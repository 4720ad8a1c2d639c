// Archives for --identify: what form a file is (forms.cpp, magic numbers
// only) and the members of the forms that can be read (archive.cpp, the
// only file that uses libarchive). The rest of identify/ sees members as
// names and bytes, so a build without libarchive can feed it members
// unpacked elsewhere and leave archive.cpp out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app::identify {

// An archive or compressed file, known by its magic number.
struct ArchiveForm {
    const char* name;     // "ZIP", "gzip", "ISO 9660", ...
    const char* article;  // "a" or "an", before the text below
    const char* what;     // "ZIP archive", "gzip file", "ISO 9660 image"
    bool readable;        // false: named, never opened (ARJ, ZOO, ...)
};

// The form of a file beginning with head (an ISO 9660 image is known 32 KB
// in); nullopt for anything else, a ROM image among it.
std::optional<ArchiveForm> archiveForm(const std::vector<uint8_t>& head);
// "a ZIP archive", "an ISO 9660 image".
std::string formText(const ArchiveForm& form);
// Why a form is not opened: "an ARJ archive: hdcprobe cannot read ARJ ...".
std::string unreadableForm(const ArchiveForm& form);

// A member read whole (empty too), and a member or archive that cannot be
// read (name empty for the archive itself), with the reason.
using MemberTaken = std::function<void(const std::string& name, const std::vector<uint8_t>& bytes)>;
using MemberFault = std::function<void(const std::string& name, const std::string& reason)>;

// Each file inside the archive at path (of a readable form) in the
// archive's order, folders and links skipped, each up to kIdentifyMaxSize
// once decompressed (no more is decompressed than that). A compressed
// file that holds no tar is one member, named as its header or the file's
// name without the suffix says. Gives the number of members it named.
int readArchive(const std::string& path, const ArchiveForm& form, const MemberTaken& take, const MemberFault& fault);
// The same of an archive held in memory, named name.
int readArchive(const std::string& name, const std::vector<uint8_t>& bytes, const ArchiveForm& form, const MemberTaken& take,
                const MemberFault& fault);

// The most of a gzip file that is inflated to check its CRC-32 and size.
constexpr size_t kGzipCheckedMax = size_t(256) << 20;

// The reason given for a file or member over kIdentifyMaxSize.
std::string tooLarge(const char* after = "");

}  // namespace app::identify
