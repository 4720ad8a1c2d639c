// The fixed disk BIOS (INT 13h) of the simulated PC: a controller with up
// to two drives (80h, 81h), each with a geometry and optionally a raw image
// the reads are served from, and faults injected per function or cylinder.
#pragma once

#include <cstdint>
#include <string>
#include <fstream>

#include "machine/interrupts.h"
#include "machine/machine.h"
#include "sim/machine_config.h"
#include "sim/memory.h"

namespace sim {

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint32_t kSectorSize = 512;

// Whether a fault may name a cylinder for the function: only seeks and
// reads carry one.
inline bool faultTakesCylinder(uint8_t function) { return function == diskSeek || function == diskRead; }

// Bytes a drive of this geometry holds.
uint64_t driveCapacity(const DriveConfig& drive);

// Why the file cannot serve as the drive's image (it must be a regular
// file of whole sectors that the geometry holds); empty when it can.
std::string diskImageProblem(const std::string& path, const DriveConfig& drive);

class DiskBios {
public:
    // Opens the drives' images; throws std::runtime_error when one cannot
    // be opened.
    explicit DiskBios(const DiskConfig& config = DiskConfig());
    virtual ~DiskBios() = default;

    // Serves one INT 13h call as an XT BIOS does: AH the function on entry
    // and the status on return, carry set on failure, AL the number of
    // sectors transferred after a read, every other register as it was.
    virtual void call(RegisterBlock& regs, Memory& memory);
    // INT 13h calls served so far.
    int callCount() const { return calls_; }

protected:
    int calls_ = 0;

private:
    struct Chs {
        uint16_t cylinder;
        uint8_t head;
        uint8_t sector;
    };
    static Chs chsOf(const RegisterBlock& regs);

    uint8_t serve(RegisterBlock& regs, Memory& memory);
    const DiskFault* faultFor(uint8_t function, const RegisterBlock& regs) const;
    // Transfers AL sectors from CH/CL/DH to ES:BX; AL becomes the count done.
    uint8_t read(int drive, RegisterBlock& regs, Memory& memory);
    void readSector(int drive, const Chs& at, uint8_t* out);

    DiskConfig config_;
    std::ifstream images_[2];
    uint64_t imageSizes_[2] = {0, 0};
};

}  // namespace sim
