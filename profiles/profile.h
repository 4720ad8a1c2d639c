// Machine profiles: a whole simulated machine described in a TOML file.
#pragma once

#include <optional>
#include <string>

#include "sim/machine_config.h"

namespace sim {

// Reads a profile file. Image and disk paths in it are relative to the
// file's directory. On a problem gives nullopt and one line
// "FILE:LINE:COLUMN: what is wrong".
std::optional<MachineConfig> loadProfileFile(const std::string& path, std::string& error);

// The same for a profile held in memory; sourceName names it in messages,
// baseDir anchors its relative paths.
std::optional<MachineConfig> loadProfileText(const std::string& text, const std::string& sourceName,
                                             const std::string& baseDir, std::string& error);

}  // namespace sim
