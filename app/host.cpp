#include "app/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "emulator/dosprogram.h"
#include "emulator/emulator.h"
#include "identify/identify.h"
#include "profiles/machines.h"
#include "profiles/profile.h"
#include "run/driver.h"
#include "sim/disk.h"
#include "sim/hex.h"
#include "sim/hostio.h"
#include "sim/images.h"
#include "sim/memory.h"
#include "sim/pc.h"
#include "version.h"

namespace app {

std::optional<std::vector<uint8_t>> readImageFile(const std::string& option, const std::string& path, size_t maxSize,
                                                  std::string& error) {
    std::string reason;
    std::vector<uint8_t> tooLarge;
    auto bytes = sim::readImageFile(path, maxSize, reason, &tooLarge);
    // An archive is said to be one, also when it is too large for an image.
    bool readable = false;
    const std::string form = archiveFormOf(bytes ? *bytes : tooLarge, &readable);
    if (!form.empty()) {
        error = option + " " + sim::quotedName(path) + ": " + form + ", not a ROM image: unpack it first"
                + (readable ? " (hdcprobe --identify " + sim::quotedName(path) + " says what it holds)" : "");
        return std::nullopt;
    }
    if (!bytes) error = option + " " + sim::quotedName(path) + ": " + reason;
    return bytes;
}

namespace {

// Standard output for the host's own texts (help, version, machine list,
// identification), unbuffered so that they interleave with standard error
// as they are written. The first failed write is kept and reported once,
// like a failed write of the probe.
class StandardOutput : public std::streambuf {
public:
    // The status to end with: 1 when a write failed, else the given one.
    int finish(int status) const {
        if (failure_.empty()) return status;
        std::cerr << "hdcprobe: cannot write to standard output: " << failure_ << "\n";
        return 1;
    }

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            char ch = static_cast<char>(c);
            put(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        put(s, static_cast<size_t>(n));
        return n;
    }

private:
    void put(const char* s, size_t n) {
        int error = 0;
        if (failure_.empty() && !sim::writeAll(1, s, n, failure_, &error) && error == EPIPE) sim::endByClosedPipe();
    }

    std::string failure_;
};

int printOut(const std::string& text) {
    StandardOutput standardOutput;
    std::ostream(&standardOutput) << text;
    return standardOutput.finish(0);
}

}  // namespace

// The built-in machine that --machine names, in any letter case; none when
// a file of that name is there, which comes first (note then says so).
std::optional<std::string> builtinMachineName(const HostOptions& options, std::string* note = nullptr) {
    const std::string& name = options.machine;
    std::optional<std::string> builtin;
    for (const std::string& m : sim::builtinMachineNames())
        if (m == name || (!builtin && strcasecmp(m.c_str(), name.c_str()) == 0)) builtin = m;
    // The default is never taken from a file that happens to be here.
    if (!builtin || std::find(options.given.begin(), options.given.end(), "--machine") == options.given.end())
        return builtin;
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return builtin;
    if (note)
        *note = "note: --machine " + sim::quotedName(name) + ": the profile file of that name, not the built-in machine "
                + *builtin + " (from another folder, --machine " + *builtin + " is the built-in one)";
    return std::nullopt;
}

std::optional<sim::MachineConfig> machineFor(const HostOptions& options, std::string& error,
                                             std::vector<std::string>* warnings) {
    std::string note;
    auto builtinName = builtinMachineName(options, &note);
    if (warnings && !note.empty()) warnings->push_back(note);
    auto config = builtinName ? sim::builtinMachine(*builtinName) : std::nullopt;
    if (!config) {
        // Not a built-in name: a profile file.
        struct stat st {};
        if (stat(options.machine.c_str(), &st) != 0) {
            error = "--machine " + sim::quotedName(options.machine)
                    + ": no such built-in machine (see --list-machines) or profile file";
            std::string near = nearestName(options.machine, sim::builtinMachineNames());
            if (!near.empty()) error += "; did you mean " + near + "?";
            return std::nullopt;
        }
        if (S_ISDIR(st.st_mode)) {
            error = "--machine " + sim::quotedName(options.machine) + ": is a directory, not a profile file";
            return std::nullopt;
        }
        config = sim::loadProfileFile(options.machine, error);
        if (!config) return std::nullopt;
    }
    if (options.biosFile) {
        auto image = readImageFile("--bios", *options.biosFile, sim::kBiosImageMaxSize, error);
        if (!image) return std::nullopt;
        if (warnings && sim::romShape(*image) == sim::RomShape::optionRom)
            warnings->push_back("warning: --bios " + sim::quotedName(*options.biosFile) +
                                " begins with 55h AAh and has no jump at its reset vector: an option ROM "
                                "(--option-rom)? Running it as the BIOS, as asked");
        config->bios = *image;
    }
    if (options.optionRomFile) {
        if (*options.optionRomFile == "none") {
            config->optionRom.clear();
        } else {
            auto image = readImageFile("--option-rom", *options.optionRomFile, sim::kOptionRomLimit - sim::kOptionRomBase,
                                       error);
            if (!image) return std::nullopt;
            if (warnings && sim::romShape(*image) == sim::RomShape::bios)
                warnings->push_back("warning: --option-rom " + sim::quotedName(*options.optionRomFile) +
                                    " has a jump at its reset vector and no 55h AAh: a motherboard BIOS "
                                    "(--bios)? Running it as the option ROM, as asked");
            config->optionRom = *image;
        }
    }
    // A BIOS over 64 KB reaches down into the option ROM space.
    const uint32_t biosStart = sim::kMemorySize - static_cast<uint32_t>(config->bios.size());
    if (sim::kOptionRomBase + config->optionRom.size() > biosStart && !config->optionRom.empty()) {
        char where[80];
        std::snprintf(where, sizeof where, "the BIOS image starts at %05Xh, inside the option ROM at C8000h-%05Xh",
                      biosStart, static_cast<unsigned>(sim::kOptionRomBase + config->optionRom.size() - 1));
        error = where;
        return std::nullopt;
    }
    if (options.cpu) config->cpu = *options.cpu;
    if (options.int0d) {
        config->int0dSegment = options.int0d->segment;
        config->int0dOffset = options.int0d->offset;
    }
    if (options.clock) config->clock = options.clock;

    sim::DriveConfig& drive = config->disk.drives[probeSwitchGiven(options.dosSwitches, "/HD1") ? 1 : 0];
    if (options.noDrive && (options.diskImage || options.geometry)) {
        error = "--drive none: leaves no drive for --disk-image or --geometry";
        return std::nullopt;
    }
    if (options.noDrive) drive.present = false;
    // A geometry or an image for the target number puts a drive there.
    if (options.geometry) {
        drive.present = true;
        drive.cylinders = options.geometry->cylinders;
        drive.heads = options.geometry->heads;
        drive.sectors = options.geometry->sectors;
    }
    if (options.diskImage) {
        drive.present = true;
        std::string problem = sim::diskImageProblem(*options.diskImage, drive);
        if (!problem.empty()) {
            error = "--disk-image " + sim::quotedName(*options.diskImage) + ": " + problem;
            return std::nullopt;
        }
        drive.imagePath = *options.diskImage;
    }
    // The first fault that matches answers, so the command line's win.
    config->disk.faults.insert(config->disk.faults.begin(), options.faults.begin(), options.faults.end());
    return config;
}

// Given ROM images, the report's parts 4 and 5 still come from the
// profile: the vector it sets and the disk BIOS it models, never from the
// images' code; and given one image of the two, the other part shows the
// built-in machine's stand-in. One line says so, lest a user take them
// for a finding.
std::string profileNote(const HostOptions& options, const sim::MachineConfig& config) {
    const bool optionRom = options.optionRomFile && *options.optionRomFile != "none";
    if (!options.biosFile && !optionRom) return "";
    const bool second = probeSwitchGiven(options.dosSwitches, "/HD1");
    const sim::DriveConfig& drive = config.disk.drives[second ? 1 : 0];
    const std::string number = second ? "81h" : "80h";
    std::string disk = "no drive " + number;
    if (drive.present)
        disk = "drive " + number + " of " + std::to_string(drive.cylinders) + " cylinders, " + std::to_string(drive.heads)
               + " heads, " + std::to_string(drive.sectors) + " sectors"
               + (drive.imagePath.empty() ? "" : " (" + sim::shownName(drive.imagePath) + ")");
    const auto builtin = builtinMachineName(options);
    const std::string profile = builtin ? "of the built-in machine " + *builtin : sim::shownName(options.machine);
    // A profile file's own images are the user's; a built-in machine's are
    // stand-ins of the program's.
    std::string other;
    if (builtin && !options.optionRomFile)
        other = config.optionRom.empty()
                    ? "part 3 finds no option ROM: the built-in machine " + *builtin + " has none (--option-rom FILE "
                          "gives yours); "
                    : "part 3 shows the built-in machine " + *builtin + "'s stand-in for its controller's ROM, not "
                          "yours (--option-rom FILE gives yours, --option-rom none takes it out); ";
    else if (builtin && !options.biosFile)
        other = "part 2 shows the built-in machine " + *builtin + "'s stand-in for its BIOS, not yours (--bios FILE "
                "gives yours); ";
    return "note: " + other + "parts 4 and 5 follow the profile " + profile + ", not the code of the ROM images given: "
           + "INT 0Dh at " + sim::hex(config.int0dSegment, 4) + ":" + sim::hex(config.int0dOffset, 4) + ", " + disk
           + " on the simulated disk BIOS; scripts/xt.sh runs a ROM's own code";
}

int hostMain(int argc, char** argv, const RunEnded& ended) {
    // A file-size limit is an output error like any other, reported as
    // such, not a silent death by signal. A closed pipe is seen as EPIPE
    // and ends the program quietly, after the terminal is put back.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    HostOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::cerr << "hdcprobe: " << error << "\n";
        return kExitBadUsage;
    }
    for (const std::string& warning : options.warnings) std::cerr << "hdcprobe: warning: " << warning << "\n";
    if (options.help) return printOut(usageText());
    if (options.version)
        return printOut("hdcprobe " HDCPROBE_VERSION " (" HDCPROBE_RELEASED_IN_FULL "), on a simulated PC\n");
    if (options.identify) {
        if (options.dosSwitches.empty()) {
            std::cerr << "hdcprobe: --identify: name at least one ROM image file\n";
            return kExitBadUsage;
        }
        StandardOutput standardOutput;
        std::ostream out(&standardOutput);
        return standardOutput.finish(identifyFiles(options.dosSwitches, options.json, out, std::cerr));
    }
    if (options.listMachines) {
        std::string text =
            "Built-in machines. Their ROM images are stand-ins made by the program: they\n"
            "carry the CRC-32, model byte, date and texts of the ROM they stand for, not its\n"
            "code.\n\n";
        auto machines = sim::builtinMachines();
        size_t width = 0;
        for (const auto& m : machines) width = std::max(width, m.name.size());
        // Descriptions wrap within 80 columns, under their first line.
        const size_t column = width + 4, room = column < 60 ? 80 - column : 20;
        for (const auto& m : machines) {
            std::string line = "  " + m.name + std::string(width - m.name.size() + 2, ' ');
            std::string rest = m.description;
            while (rest.size() > room) {
                size_t cut = rest.rfind(' ', room);
                if (cut == std::string::npos || cut == 0) cut = room;
                text += line + rest.substr(0, cut) + "\n";
                rest = rest.substr(cut);
                rest.erase(0, rest.find_first_not_of(' '));
                line = std::string(column, ' ');
            }
            text += line + rest + "\n";
        }
        // A profile's name and description are for this list.
        if (!builtinMachineName(options)) {
            std::vector<std::string> notes;
            auto profile = machineFor(options, error, &notes);
            if (!profile) {
                std::cerr << "hdcprobe: " << error << "\n";
                return kExitBadUsage;
            }
            for (const std::string& note : notes) std::cerr << "hdcprobe: " << note << "\n";
            text += "\nMachine profile " + sim::shownName(options.machine) + ":\n\n  " + profile->name
                    + (profile->description.empty() ? "" : "  " + profile->description) + "\n";
        }
        return printOut(text);
    }
    std::vector<std::string> warnings;
    auto config = machineFor(options, error, &warnings);
    if (!config) {
        std::cerr << "hdcprobe: " << error << "\n";
        return kExitBadUsage;
    }
    for (const std::string& warning : warnings) std::cerr << "hdcprobe: " << warning << "\n";
    const std::string note = profileNote(options, *config);
    if (!note.empty()) std::cerr << "hdcprobe: " << note << "\n";
    std::optional<sim::DosProgram> dosProgram;
    std::string commandTail;
    if (options.dosProgram) {
        dosProgram = sim::loadDosProgram(*options.dosProgram, error);
        if (!dosProgram) {
            std::cerr << "hdcprobe: " << error << "\n";
            return kExitBadUsage;
        }
        auto tail = sim::dosCommandTail(options.dosSwitches);
        if (!tail) {
            std::cerr << "hdcprobe: the DOS switches make a command tail longer than DOS's 126 characters\n";
            return kExitBadUsage;
        }
        commandTail = *tail;
    }
    // The images were checked above, but one may be gone by now.
    std::unique_ptr<sim::Pc> machine;
    try {
        machine = std::make_unique<sim::Pc>(*config);
    } catch (const std::runtime_error& e) {
        std::cerr << "hdcprobe: " << e.what() << "\n";
        return kExitBadUsage;
    }
    sim::Pc& pc = *machine;
    pc.setDosSwitches(options.dosSwitches);
    pc.clock.setFast(options.fast);
    pc.console.setOutputFd(1);
    pc.console.setColorEnabled(sim::colorWanted(options.color, 1));
    pc.console.setPlainTerminal(sim::plainTerminal());
    pc.keyboard.useHostInput(0);
    // The report goes to a file or a pipe, the keys come from a person:
    // show the prompts on the terminal, or the run looks hung.
    if (pc.console.lineOutput() && pc.keyboard.fromTerminal() && isatty(2) == 1) pc.console.setPromptEcho(2);
    if (dosProgram) {
        sim::EmulatorOptions emulatorOptions;
        if (options.maxInstructions) emulatorOptions.maxInstructions = *options.maxInstructions;
        sim::EmulatorResult result = sim::runDosProgram(pc, *dosProgram, commandTail, emulatorOptions);
        pc.console.finish();
        if (!result.stopReason.empty()) {
            sim::Keyboard::restoreTerminal();
            std::cerr << "hdcprobe: " << result.stopReason << "\n";
            return 1;
        }
        return result.exitCode;
    }
    sim::install(&pc);
    int status = probeMain();
    pc.console.finish();
    sim::install(nullptr);
    if (ended) ended(pc);
    return status;
}

}  // namespace app
