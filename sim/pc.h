// The simulated PC: the provider of the machine services on a host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/console.h"
#include "sim/cpu.h"
#include "sim/disk.h"
#include "sim/keyboard.h"
#include "sim/machine_config.h"
#include "sim/memory.h"
#include "sim/dosfile.h"

namespace sim {

// Where every interrupt vector points until a program sets its own: an
// IRET in the BIOS, as after POST.
constexpr uint16_t kBiosIretSegment = 0xF000, kBiosIretOffset = 0xFF53;

class Pc {
public:
    explicit Pc(const MachineConfig& config = MachineConfig());

    // The probe's own arguments: joined with blanks into a DOS command tail
    // (no quoting), which the probe cuts into words as under DOS.
    void setDosSwitches(const std::vector<std::string>& switches);
    const std::string& commandTail() const { return commandTail_; }

    void setDisk(std::unique_ptr<DiskBios> disk) { disk_ = std::move(disk); }
    DiskBios& disk() { return *disk_; }

    // Ends the run after a failed output or a call the PC does not serve:
    // by default restores the terminal, writes "hdcprobe: <message>" to
    // standard error and exits with STATUS.
    void setFatalHandler(std::function<void(const std::string&)> handler) { onFatal_ = std::move(handler); }
    [[noreturn]] void fatal(const std::string& message, int status = 1);
    // The status of the last fatal(), for a handler that does not exit.
    int fatalStatus() const { return fatalStatus_; }

    Memory memory;
    Cpu cpu;
    Console console;
    Keyboard keyboard;
    Clock clock;
    // HDCPROBE.TXT: the probe's report file (report/reportFile.cpp), or an
    // emulated DOS program's.
    DosFile report;

private:
    std::unique_ptr<DiskBios> disk_;
    std::string commandTail_;
    std::function<void(const std::string&)> onFatal_;
    int fatalStatus_ = 0;
};

// The machine that the machine services act on.
void install(Pc* pc);
Pc& current();
// The installed machine without the check, for the hot paths.
extern Pc* installedPc;

// The probe's arguments joined into a command tail; a tail as the probe
// is given it (as much as DOS passes), and the words it takes from it.
std::string commandTailOf(const std::vector<std::string>& switches);
Text probeTail(const std::string& tail);
std::vector<std::string> probeWords(const std::vector<std::string>& switches);

}  // namespace sim
