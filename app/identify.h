// hdcprobe --identify FILE...: what a ROM dump is, without a report run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Exit statuses of --identify, as emulators' ROM identification modes give
// them; 1 (an output error) and 2 (a usage error) are the program's own.
constexpr int kIdentifyAll = 0;          // every file identified
constexpr int kIdentifyAllRoms = 7;      // every ROM image, but some files were none
constexpr int kIdentifySome = 8;         // some identified, some not
constexpr int kIdentifyNone = 9;         // none identified
constexpr int kIdentifyNoFiles = 2;      // no file found at all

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

}  // namespace app
