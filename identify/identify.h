// hdcprobe --identify FILE...: what a ROM dump is, without a report run.
// A tool of its own beside the report: it walks folders, opens archives
// and compressed files (libarchive), pairs even and odd chips and finds
// the ROMs inside flash images, then judges each image with the probe's own measuring,
// catalogue and signature code (measure/, motherboard/, controller/) on a
// simulated PC (sim/) that holds just that image, and writes text blocks
// or JSON. app/ calls it; it includes nothing of app/.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Exit statuses of --identify. Each file, archive member or pair found is
// identified, not identified (a ROM image no table knows, or what cannot
// be read and so may have been one), or no ROM image (read, and none; or
// empty). 1 (an output error) and 2 (a usage error) are the program's own.
constexpr int kIdentifyAll = 0;      // every one identified
constexpr int kIdentifyAllRoms = 7;  // none left unidentified, but some held no ROM image
constexpr int kIdentifySome = 8;     // some identified, some not
constexpr int kIdentifyNone = 9;     // some not identified, none identified
constexpr int kIdentifyNoFiles = 2;  // no file found at all

// Largest file, archive member or image pair that is looked at.
constexpr size_t kIdentifyMaxSize = 0x100000;

// The text blocks for one image, named name: an option ROM (55h AAh at its
// start), a motherboard BIOS (ending at FFFFFh; above 64 KB a flash image
// whose last 64 KB do, with any option ROMs in the rest), or not a ROM
// image. Measured and looked up by the probe's own routines on a simulated PC.
std::string identifyImage(const std::string& name, const std::vector<uint8_t>& bytes);

// Identifies every file, folder (walked in name order), archive or
// compressed file (member by member), EVEN+ODD pair of chips and "-"
// (standard input) named, as text blocks or as one JSON document on out;
// each that cannot be read gets a line on err. Gives one of the statuses
// above.
int identifyFiles(const std::vector<std::string>& paths, bool json, std::ostream& out, std::ostream& err);

// The same for the bytes of one file held in memory, named name: an
// archive member by member, anything else as a file.
int identifyHeld(const std::string& name, const std::vector<uint8_t>& bytes, bool json, std::ostream& out,
                 std::ostream& err);

// "a ZIP archive", "a gzip file", "an ARJ archive": what a file beginning
// with head is, by its magic number (32 KB tell an ISO 9660 image); empty
// for anything else, a ROM image among it. readable: whether --identify
// opens that form.
std::string archiveFormOf(const std::vector<uint8_t>& head, bool* readable = nullptr);

}  // namespace app
