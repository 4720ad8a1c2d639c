// hdcprobe --identify FILE...: what a ROM dump is, without a report run.
// A tool of its own beside the report: it walks folders, opens ZIP
// archives (minizip), pairs even and odd chips and finds the ROMs inside
// flash images, then judges each image with the probe's own measuring,
// catalogue and signature code (measure/, motherboard/, controller/) on a
// simulated PC (sim/) that holds just that image, and writes text blocks
// or JSON. app/ calls it; it includes nothing of app/.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Exit statuses of --identify, as emulators' ROM identification modes give
// them; 1 (an output error) and 2 (a usage error) are the program's own.
constexpr int kIdentifyAll = 0;      // every file identified
constexpr int kIdentifyAllRoms = 7;  // every ROM image, but some files were none
constexpr int kIdentifySome = 8;     // some identified, some not
constexpr int kIdentifyNone = 9;     // none identified
constexpr int kIdentifyNoFiles = 2;  // no file found at all

// Largest file, archive member or image pair that is looked at.
constexpr size_t kIdentifyMaxSize = 0x100000;

// The text blocks for one image, named name: an option ROM (55h AAh at its
// start), a motherboard BIOS (ending at FFFFFh; above 64 KB a flash image
// whose last 64 KB do, with any option ROMs in the rest), or not a ROM
// image. Measured and looked up by the probe's own routines on a simulated PC.
std::string identifyImage(const std::string& name, const std::vector<uint8_t>& bytes);

// Identifies every file, folder (walked in name order), ZIP archive
// (member by member) and EVEN+ODD pair of chips named, as text blocks or
// as one JSON document on out; each file that cannot be read gets a line
// on err. Gives one of the statuses above.
int identifyFiles(const std::vector<std::string>& paths, bool json, std::ostream& out, std::ostream& err);

// The same for the members of a ZIP archive held in memory, named name.
int identifyArchive(const std::string& name, const std::vector<uint8_t>& zip, bool json, std::ostream& out,
                    std::ostream& err);

}  // namespace app
