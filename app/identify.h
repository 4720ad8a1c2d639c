// hdcprobe --identify FILE...: what a ROM dump is, without a report run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// The block of lines for one image: an option ROM (55h AAh at its start)
// or a motherboard BIOS (up to 64 KB, judged as if it ended at FFFFFh).
// Measured and looked up by the probe's own routines on a simulated PC.
std::string identifyImage(const std::string& name, const std::vector<uint8_t>& bytes);

// Identifies each file in turn, one block each; a file that cannot be read
// or is neither kind gets one line on err. Gives 1 when any file failed.
int identifyFiles(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);

}  // namespace app
