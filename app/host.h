// The host program's command line: hdcprobe's options (options.h), the
// machine they choose (a built-in one or a profile, from profiles/, with
// the options' overrides), and the run: the probe on the simulated PC
// (sim/), a DOS program on the emulated processor (emulator/), or
// --identify (identify/). Nothing else in the tree includes app/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "sim/machine_config.h"

namespace sim {
class Pc;
}

namespace app {

constexpr int kExitBadUsage = 2;

// Reads an image file for a place that holds at most maxSize bytes; on a
// problem gives nullopt and a message that names the option and the file.
std::optional<std::vector<uint8_t>> readImageFile(const std::string& option, const std::string& path, size_t maxSize,
                                                  std::string& error);

// The machine that the options ask for: a built-in one (its name in any
// letter case, unless a file has that name) or a profile, with the
// overrides applied. On a problem, nullopt and a message; what looks
// wrong but runs goes to warnings, each line with its kind ("warning: ",
// "note: ").
std::optional<sim::MachineConfig> machineFor(const HostOptions& options, std::string& error,
                                             std::vector<std::string>* warnings = nullptr);

// Called with the simulated PC when the probe's run on it has ended, for
// a caller that shows the screen itself (the page).
using RunEnded = std::function<void(const sim::Pc&)>;

int hostMain(int argc, char** argv, const RunEnded& ended = {});

}  // namespace app
