#include "sim/disk.h"

namespace sim {

// A controller that does what it is asked: every function the probe uses
// succeeds on drives 80h and 81h, reads deliver zero-filled sectors.
void DiskBios::call(RegisterBlock& regs, Memory& memory) {
    ++calls_;
    uint8_t function = regs.ax.b.h;
    uint8_t status = 0x01;
    bool knownDrive = regs.dx.b.l == 0x80 || regs.dx.b.l == 0x81;
    switch (function) {
        case 0x00:
        case 0x09:
        case 0x0C:
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x14:
            status = knownDrive ? 0x00 : 0x01;
            break;
        case 0x02:
            status = knownDrive ? 0x00 : 0x01;
            if (status == 0)
                for (uint32_t i = 0; i < regs.ax.b.l * 512u; ++i)
                    memory.write(linear(regs.es, static_cast<uint16_t>(regs.bx.x + i)), 0);
            break;
        default:
            break;
    }
    regs.ax.b.h = status;
    if (status == 0)
        regs.flags &= static_cast<uint16_t>(~kCarryFlag);
    else
        regs.flags |= kCarryFlag;
}

}  // namespace sim
