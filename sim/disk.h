// The fixed disk BIOS (INT 13h) of the simulated PC.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "sim/memory.h"

namespace sim {

constexpr uint16_t kCarryFlag = 0x0001;

class DiskBios {
public:
    virtual ~DiskBios() = default;
    // Serves one INT 13h call: AH the function on entry and the status on
    // return, carry set on failure.
    virtual void call(RegisterBlock& regs, Memory& memory);
    // INT 13h calls served so far.
    int callCount() const { return calls_; }

protected:
    int calls_ = 0;
};

}  // namespace sim
