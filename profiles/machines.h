// The built-in machines. Their ROM images are stand-ins: made by the
// program, carrying the CRC-32 of the real ROM they stand for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/machine_config.h"

namespace sim {

struct BuiltinMachine {
    std::string name;
    std::string description;  // one line
};

constexpr const char* kDefaultMachine = "ibm5160";

std::vector<BuiltinMachine> builtinMachines();
// Their names alone, in the same order: nothing is parsed or made.
std::vector<std::string> builtinMachineNames();
std::optional<MachineConfig> builtinMachine(const std::string& name);

}  // namespace sim
