// Reading ROM and disk image files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The whole file, when it holds 1 to maxSize bytes; otherwise nullopt and
// the reason ("cannot open: No such file or directory", "the file is
// empty", "too large: ...").
std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, size_t maxSize, std::string& reason);

}  // namespace sim
