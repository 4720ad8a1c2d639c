// The page runs the probe on the simulated PC only: there is no emulated
// processor in it for --dos-program.
#include "emulator/emulator.h"

namespace sim {

std::optional<std::string> dosCommandTail(const std::vector<std::string>&) { return std::string(); }

EmulatorResult runDosProgram(Pc&, const DosProgram&, const std::string&, const EmulatorOptions&) {
    EmulatorResult result;
    result.stopReason = "--dos-program: not in the page, only in the program";
    return result;
}

}  // namespace sim
