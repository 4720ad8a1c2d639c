// Reading ROM and disk image files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The first limit bytes of a file, a pipe or a FIFO and one more when
// there are more, so that a larger one is told apart. A FIFO that nothing
// writes to is said to be one, not waited on. On a problem, false and the
// reason ("cannot open: No such file or directory").
bool readFileStart(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason);

// The whole file, when it holds 1 to maxSize bytes; otherwise nullopt and
// the reason ("cannot open: No such file or directory", "the file is
// empty", "too large: ..."). tooLarge: of a file over the size, what was
// read of its start (more than maxSize bytes), to tell what it is.
std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, size_t maxSize, std::string& reason,
                                                  std::vector<uint8_t>* tooLarge = nullptr);

// The image ends as a BIOS does: a jump (far, near or short) at its reset
// vector, 16 bytes from its end.
bool jumpsAtResetVector(const uint8_t* bytes, size_t n);

// What an image looks like at a glance, for telling a ROM given in the
// wrong place: an option ROM begins with 55h AAh, a motherboard BIOS jumps
// at its reset vector.
enum class RomShape { optionRom, bios, neither };
RomShape romShape(const std::vector<uint8_t>& bytes);

}  // namespace sim
