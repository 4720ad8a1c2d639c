/*
 * Serves the built-in machine profiles from a constant table of names and profile texts. A profile
 * is parsed anew at each request and nothing is cached, so listing the descriptions parses every
 * profile, while listing the names parses none.
 */
#include "profiles/machines.h"

#include <cstdio>
#include <cstdlib>

#include "profiles/profile.h"

namespace sim {

namespace {

struct EmbeddedProfile {
    const char* file;  // stem of the profile's file name
    const char* text;
};

const EmbeddedProfile kProfiles[] = {
#include "builtin_profiles.inc"
};

MachineConfig parse(const EmbeddedProfile& p) {
    std::string error;
    // The base directory is empty, so a relative path in a built-in profile would be used as
    // written.
    auto m = loadProfileText(p.text, std::string("built-in machine ") + p.file, "", error);
    if (!m) {
        // Built-in profiles are tested; reaching this is a build fault.
        std::fprintf(stderr, "hdcprobe: %s\n", error.c_str());
        std::abort();
    }
    if (m->name.empty()) m->name = p.file;
    return *m;
}

}  // namespace

std::vector<BuiltinMachine> builtinMachines() {
    std::vector<BuiltinMachine> list;
    // The default first, the others as their files sort.
    for (const auto& p : kProfiles)
        if (std::string(p.file) == kDefaultMachine) list.push_back({p.file, parse(p).description});
    for (const auto& p : kProfiles)
        if (std::string(p.file) != kDefaultMachine) list.push_back({p.file, parse(p).description});
    return list;
}

std::vector<std::string> builtinMachineNames() {
    // The default goes first without a look at the table, which gives the same order as
    // builtinMachines as long as the table holds it.
    std::vector<std::string> names{kDefaultMachine};
    for (const auto& p : kProfiles)
        if (std::string(p.file) != kDefaultMachine) names.push_back(p.file);
    return names;
}

std::optional<MachineConfig> builtinMachine(const std::string& name) {
    for (const auto& p : kProfiles)
        if (name == p.file) return parse(p);
    return std::nullopt;
}

}  // namespace sim
