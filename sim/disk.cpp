// The fixed disk BIOS's functions as the simulated disk answers them, and
// the command of the XT's controller (IBM, Xebec) that each stands for.
// A --fail fault that matches answers first; a drive other than 80h or
// 81h gets 01h; "no drive" is a drive number without a drive attached.
//
//   Function                  Answer                                       XT controller command
//   00h reset                 00h, drive or not                            reset (port 321h), then 0Ch
//   02h read sectors          00h, AL sectors from the image (zeros past   08h read
//                             it); 80h no drive, 01h AL 0, 09h across a
//                             64 KB page, 04h outside the geometry
//   09h set drive parameters  00h, drive or not                            0Ch initialise drive characteristics
//   0Ch seek                  00h, 40h outside the geometry, 80h no drive  0Bh seek
//   10h test drive ready      00h, 80h no drive                            00h test drive ready
//   11h recalibrate           00h, 80h no drive                            01h recalibrate
//   12h controller RAM test   00h, 01h without diagnostics                 E0h sector buffer diagnostic
//   14h controller self-test  00h, 01h without diagnostics                 E4h controller internal diagnostic
//   any other                 01h
#include "sim/disk.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <algorithm>
#include <stdexcept>

#include "sim/hostio.h"

namespace sim {

uint64_t driveCapacity(const DriveConfig& drive) {
    return uint64_t{drive.cylinders} * drive.heads * drive.sectors * kSectorSize;
}

std::string diskImageProblem(const std::string& path, const DriveConfig& drive) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::string("cannot open: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string("cannot open: ") + std::strerror(errno);
    auto size = static_cast<uint64_t>(st.st_size);
    uint64_t capacity = driveCapacity(drive);
    if (size == 0) return "the file is empty";
    if (size % kSectorSize != 0)
        return std::to_string(size) + (size == 1 ? " byte is" : " bytes is") + " not a whole number of 512-byte sectors";
    if (size > capacity)
        return std::to_string(size) + " bytes is more than the geometry " + std::to_string(drive.cylinders) + ","
               + std::to_string(drive.heads) + "," + std::to_string(drive.sectors) + " holds (" + std::to_string(capacity)
               + " bytes)";
    return "";
}

DiskBios::DiskBios(const DiskConfig& config) : config_(config) {
    for (int i = 0; i < 2; ++i) {
        const DriveConfig& d = config_.drives[i];
        if (!d.present || d.imagePath.empty()) continue;
        images_[i].open(d.imagePath, std::ios::binary | std::ios::ate);
        if (!images_[i]) throw std::runtime_error("disk image " + quotedName(d.imagePath) + ": cannot open");
        imageSizes_[i] = static_cast<uint64_t>(images_[i].tellg());
    }
}

DiskBios::Chs DiskBios::chsOf(const RegisterBlock& regs) {
    // CH the cylinder's low 8 bits, CL bits 6-7 its bits 8-9, CL bits 0-5
    // the sector (from 1), DH the head.
    return Chs{static_cast<uint16_t>(regs.cx.b.h | ((regs.cx.b.l & 0xC0) << 2)), regs.dx.b.h,
               static_cast<uint8_t>(regs.cx.b.l & 0x3F)};
}

void DiskBios::call(RegisterBlock& regs, Memory& memory) {
    ++calls_;
    uint8_t status = serve(regs, memory);
    regs.ax.b.h = status;
    if (status == diskOk)
        regs.flags &= static_cast<uint16_t>(~kCarryFlag);
    else
        regs.flags |= kCarryFlag;
}

const DiskFault* DiskBios::faultFor(uint8_t function, const RegisterBlock& regs) const {
    for (const DiskFault& f : config_.faults) {
        if (f.function != function) continue;
        if (!f.cylinder) return &f;
        if (faultTakesCylinder(function) && chsOf(regs).cylinder == *f.cylinder) return &f;
    }
    return nullptr;
}

uint8_t DiskBios::serve(RegisterBlock& regs, Memory& memory) {
    uint8_t function = regs.ax.b.h;
    bool isRead = function == diskRead;
    bool knownDrive = regs.dx.b.l == 0x80 || regs.dx.b.l == 0x81;
    int drive = regs.dx.b.l & 1;
    const DriveConfig& d = config_.drives[drive];
    if (const DiskFault* fault = faultFor(function, regs)) {
        // A corrected read still delivers its data; any other failing read
        // transfers nothing.
        if (isRead && fault->status == diskEccCorrected && knownDrive && d.present)
            read(drive, regs, memory);
        else if (isRead)
            regs.ax.b.l = 0;
        return fault->status;
    }
    if (!knownDrive) {
        if (isRead) regs.ax.b.l = 0;
        return diskBadCommand;
    }
    switch (function) {
        case diskReset:          // the controller answers, drive or not
        case diskSetParameters:  // they go to the controller
            return diskOk;
        case diskRamDiagnostic:
        case diskControllerDiagnostic:
            return config_.diagnostics ? diskOk : diskBadCommand;
        case diskTestReady:
        case diskRecalibrate:
            return d.present ? diskOk : diskTimeOut;
        case diskSeek: {
            if (!d.present) return diskTimeOut;
            Chs at = chsOf(regs);
            return at.cylinder < d.cylinders && at.head < d.heads ? diskOk : diskSeekFailed;
        }
        case diskRead:
            if (!d.present) {
                regs.ax.b.l = 0;
                return diskTimeOut;
            }
            return read(drive, regs, memory);
        default:
            if (isRead) regs.ax.b.l = 0;
            return diskBadCommand;
    }
}

uint8_t DiskBios::read(int drive, RegisterBlock& regs, Memory& memory) {
    const DriveConfig& d = config_.drives[drive];
    uint32_t count = regs.ax.b.l;
    regs.ax.b.l = 0;
    if (count == 0) return diskBadCommand;
    // The DMA controller cannot cross a 64 KB page: the BIOS refuses first.
    uint32_t start = linear(regs.es, regs.bx.x);
    if ((start >> 16) != ((start + count * kSectorSize - 1) >> 16)) return diskDmaBoundary;
    Chs at = chsOf(regs);
    uint8_t sector[kSectorSize];
    for (uint32_t n = 0; n < count; ++n) {
        if (at.cylinder >= d.cylinders || at.head >= d.heads || at.sector < 1 || at.sector > d.sectors)
            return diskSectorNotFound;
        readSector(drive, at, sector);
        for (uint32_t i = 0; i < kSectorSize; ++i) memory.write(start + n * kSectorSize + i, sector[i]);
        regs.ax.b.l = static_cast<uint8_t>(n + 1);
        // Multi-sector reads go on at the next head, then the next cylinder.
        if (++at.sector > d.sectors) {
            at.sector = 1;
            if (++at.head >= d.heads) {
                at.head = 0;
                ++at.cylinder;
            }
        }
    }
    return diskOk;
}

void DiskBios::readSector(int drive, const Chs& at, uint8_t* out) {
    const DriveConfig& d = config_.drives[drive];
    std::fill(out, out + kSectorSize, 0);
    uint64_t lba = (uint64_t{at.cylinder} * d.heads + at.head) * d.sectors + (at.sector - 1u);
    uint64_t offset = lba * kSectorSize;
    // Sectors beyond the image, or of a drive without one, read as zeros.
    if (!images_[drive].is_open() || offset >= imageSizes_[drive]) return;
    std::ifstream& in = images_[drive];
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out), kSectorSize);
    in.clear();
}

}  // namespace sim
