// The simulated disk BIOS, called the way the probe calls it.
#include <gtest/gtest.h>

#include <memory>

#include "machine/interrupts.h"
#include "machine/machine.h"
#include "sim/disk.h"
#include "sim/pc.h"
#include "tests/support.h"

namespace {

// Calls the simulated disk BIOS through callInterrupt and checks status, carry, registers and
// delivered bytes. Each test passes a DiskConfig to start, which builds a Pc and installs it as
// the current machine, and then makes its requests through call or, for an address of its own,
// with a hand-made RegisterBlock. Reads made by call land in the fixture's buffer, whose segment
// and offset start looks up, so start must come first. TearDown uninstalls the machine before pc
// frees it.
class DiskBios : public ::testing::Test {
protected:
    void start(const sim::DiskConfig& disk) {
        sim::MachineConfig m;
        m.disk = disk;
        pc = std::make_unique<sim::Pc>(m);
        // Has to follow each new Pc: a second start in one test frees the previous machine, which
        // was the installed one until here.
        sim::install(pc.get());
        dataAddress(buffer, sizeof buffer, bufferSegment, bufferOffset);
    }
    void TearDown() override { sim::install(nullptr); }

    // One call; CX and DH from cylinder, head and sector, ES:BX the buffer.
    RegisterBlock call(uint8_t function, uint8_t drive, uint16_t cylinder = 0, uint8_t head = 0, uint8_t sector = 1,
                       uint8_t count = 1) {
        RegisterBlock r{};
        r.ax.b.h = function;
        r.ax.b.l = count;
        r.cx.b.h = static_cast<uint8_t>(cylinder);
        // CH takes the low eight cylinder bits, CL bits 6 and 7 the upper two. Cylinder 614 (266h)
        // with sector 17 gives CH = 66h and CL = 80h | 11h = 91h. The sector is not masked, so a
        // value above 63 would spill into the cylinder bits.
        r.cx.b.l = static_cast<uint8_t>(((cylinder >> 2) & 0xC0) | sector);
        r.dx.b.h = head;
        r.dx.b.l = drive;
        r.es = bufferSegment;
        r.bx.x = bufferOffset;
        r.si = 0x1111;
        r.di = 0x2222;
        r.bp = 0x3333;
        r.ds = 0x4444;
        callInterrupt(intDisk, r);
        return r;
    }

    // Image bytes: every sector filled with its own number and position.
    static std::vector<uint8_t> numberedImage(uint32_t sectors) {
        std::vector<uint8_t> bytes(sectors * 512);
        // Sector n starts at 7n and counts up, modulo 256, so neighbouring sectors differ in each
        // byte; the pattern comes back after 256 sectors.
        for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512 * 7 + i % 512);
        return bytes;
    }

    std::unique_ptr<sim::Pc> pc;
    // Room for the largest read made into it, three sectors. A request carries no buffer size, so
    // a test with a higher count needs a larger array.
    uint8_t buffer[3 * 512] = {};
    uint16_t bufferSegment = 0, bufferOffset = 0;
};

TEST_F(DiskBios, StatusOfEveryFunctionWithAndWithoutDrive) {
    sim::DiskConfig disk;  // 80h present (306,4,17), 81h absent
    start(disk);
    struct Case {
        uint8_t function, drive, status;
    };
    const Case cases[] = {
        {diskReset, 0x80, diskOk},
        {diskRamDiagnostic, 0x80, diskOk},
        {diskControllerDiagnostic, 0x80, diskOk},
        {diskSetParameters, 0x80, diskOk},
        {diskTestReady, 0x80, diskOk},
        {diskRecalibrate, 0x80, diskOk},
        {diskSeek, 0x80, diskOk},
        {diskRead, 0x80, diskOk},
        // The controller answers for an absent drive; the drive calls time out.
        {diskReset, 0x81, diskOk},
        {diskRamDiagnostic, 0x81, diskOk},
        {diskControllerDiagnostic, 0x81, diskOk},
        {diskSetParameters, 0x81, diskOk},
        {diskTestReady, 0x81, diskTimeOut},
        {diskRecalibrate, 0x81, diskTimeOut},
        {diskSeek, 0x81, diskTimeOut},
        {diskRead, 0x81, diskTimeOut},
        // Unknown functions and drive numbers.
        {0x33, 0x80, diskBadCommand},
        {0x03, 0x80, diskBadCommand},
        {diskTestReady, 0x82, diskBadCommand},
        {diskTestReady, 0x00, diskBadCommand},
    };
    for (const Case& c : cases) {
        RegisterBlock r = call(c.function, c.drive);
        EXPECT_EQ(r.ax.b.h, c.status) << std::hex << int(c.function) << " on " << int(c.drive);
        // Carry must be set exactly when AH is not zero; it is bit 0 of FLAGS, hence the 1.
        EXPECT_EQ(r.flags & sim::kCarryFlag, c.status ? 1 : 0) << std::hex << int(c.function);
    }

    sim::DiskConfig plain;
    plain.diagnostics = false;
    start(plain);
    EXPECT_EQ(call(diskRamDiagnostic, 0x80).ax.b.h, diskBadCommand);
    EXPECT_EQ(call(diskControllerDiagnostic, 0x80).ax.b.h, diskBadCommand);
    EXPECT_EQ(call(diskReset, 0x80).ax.b.h, diskOk);
}

TEST_F(DiskBios, GeometryLimitsSeeksAndReads) {
    sim::DiskConfig disk;
    disk.drives[0].cylinders = 615;  // needs cylinder bits 8 and 9
    disk.drives[0].heads = 4;
    disk.drives[0].sectors = 17;
    start(disk);
    struct Case {
        uint16_t cylinder;
        uint8_t head, sector, seekStatus, readStatus;
    };
    // Cylinders run from 0 to 614. 2FFh is 767, whose low byte alone would be 255, a valid
    // cylinder, so it fails only if the upper two bits are used. A seek ignores the sector number,
    // so sectors 18 and 0 fail in the read alone; sectors count from 1.
    const Case cases[] = {
        {0, 0, 1, diskOk, diskOk},
        {614, 3, 17, diskOk, diskOk},
        {615, 0, 1, diskSeekFailed, diskSectorNotFound},
        {0x2FF, 0, 1, diskSeekFailed, diskSectorNotFound},
        {300, 4, 1, diskSeekFailed, diskSectorNotFound},
        {300, 0, 18, diskOk, diskSectorNotFound},
        {300, 0, 0, diskOk, diskSectorNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(diskSeek, 0x80, c.cylinder, c.head, c.sector).ax.b.h, c.seekStatus) << c.cylinder;
        RegisterBlock r = call(diskRead, 0x80, c.cylinder, c.head, c.sector);
        EXPECT_EQ(r.ax.b.h, c.readStatus) << c.cylinder << "/" << int(c.head) << "/" << int(c.sector);
        EXPECT_EQ(r.ax.b.l, c.readStatus ? 0 : 1) << "AL: sectors transferred";
    }
}

TEST_F(DiskBios, RegistersAreLeftAsAnXtBiosLeavesThem) {
    start(sim::DiskConfig());
    for (uint8_t function : {diskReset, diskSetParameters, diskSeek, diskTestReady, diskRecalibrate, diskRamDiagnostic,
                             diskControllerDiagnostic, diskRead}) {
        // Cylinder 261, head 2, sector 9 lies within the default 306,4,17, so no function fails.
        // CX must come back as packed: 105h gives CH = 05h and CL = 40h | 09h = 49h.
        RegisterBlock r = call(function, 0x80, 0x105, 2, 9, 1);
        EXPECT_EQ(r.ax.b.l, 1) << std::hex << int(function);
        EXPECT_EQ(r.cx.x, 0x0549) << std::hex << int(function);
        EXPECT_EQ(r.dx.x, 0x0280);
        EXPECT_EQ(r.es, bufferSegment);
        EXPECT_EQ(r.bx.x, bufferOffset);
        EXPECT_EQ(r.si, 0x1111);
        EXPECT_EQ(r.di, 0x2222);
        EXPECT_EQ(r.bp, 0x3333);
        EXPECT_EQ(r.ds, 0x4444);
    }
    // A seek keeps AL; a failed read leaves the count done, none.
    EXPECT_EQ(call(diskSeek, 0x80, 5, 0, 1, 0x5A).ax.b.l, 0x5A);
    EXPECT_EQ(call(diskRead, 0x81, 5, 0, 1, 1).ax.b.l, 0);
}

TEST_F(DiskBios, ReadsDeliverTheImageSectorsAtEsBx) {
    std::string dir = testing_support::makeTempDir();
    // Geometry 10,2,3; the image holds the first 40 of its 60 sectors.
    std::vector<uint8_t> image = numberedImage(40);
    testing_support::writeFile(dir + "/disk.img", image);
    sim::DiskConfig disk;
    disk.drives[0].cylinders = 10;
    disk.drives[0].heads = 2;
    disk.drives[0].sectors = 3;
    disk.drives[0].imagePath = dir + "/disk.img";
    start(disk);
    auto sectorOf = [&](uint32_t lba) {
        return std::vector<uint8_t>(image.begin() + lba * 512, image.begin() + (lba + 1) * 512);
    };
    auto bufferSector = [&](int n) { return std::vector<uint8_t>(buffer + n * 512, buffer + (n + 1) * 512); };

    RegisterBlock r = call(diskRead, 0x80, 5, 1, 2);  // (5*2 + 1)*3 + 1 = 34
    EXPECT_EQ(r.ax.x, 0x0001);
    EXPECT_EQ(bufferSector(0), sectorOf(34));

    // Three sectors from the last of a track on: next head, then next cylinder.
    r = call(diskRead, 0x80, 2, 1, 3, 3);
    EXPECT_EQ(r.ax.x, 0x0003);
    // Cylinder 2, head 1, sector 3 is (2*2 + 1)*3 + 2 = 17. Head 1 is the last, so 18 and 19 are
    // sectors 1 and 2 of cylinder 3, head 0.
    EXPECT_EQ(bufferSector(0), sectorOf(17));
    EXPECT_EQ(bufferSector(1), sectorOf(18));
    EXPECT_EQ(bufferSector(2), sectorOf(19));

    // Beyond the image: zeros.
    r = call(diskRead, 0x80, 9, 1, 3);
    // This is sector (9*2 + 1)*3 + 2 = 59, on the drive but past the image's 40, so the read still
    // succeeds.
    EXPECT_EQ(r.ax.x, 0x0001);
    EXPECT_EQ(bufferSector(0), std::vector<uint8_t>(512, 0));

    // Running off the last cylinder: what was read, then sector not found.
    std::fill(buffer, buffer + sizeof buffer, 0xEE);
    r = call(diskRead, 0x80, 9, 1, 2, 3);
    // Sectors 58 and 59 exist and 60 does not: AH holds status 04h, AL the two sectors delivered,
    // and the buffer's third sector keeps its EEh fill.
    EXPECT_EQ(r.ax.x, 0x0402);
    EXPECT_EQ(bufferSector(2), std::vector<uint8_t>(512, 0xEE));
}

TEST_F(DiskBios, ReadAcrossA64KbPageIsRefused) {
    start(sim::DiskConfig());
    RegisterBlock r{};
    r.ax.x = 0x0201;
    r.cx.x = 0x0001;
    r.dx.x = 0x0080;
    r.es = 0x2000;
    r.bx.x = 0xFF00;  // 2FF00h: the sector would end in the next page
    callInterrupt(intDisk, r);
    EXPECT_EQ(r.ax.x, 0x0900);
    EXPECT_EQ(pc->memory.read(0x2FF00), 0x00);
    // AX held the first call's result and must be loaded again; the other registers came back
    // unchanged.
    r.ax.x = 0x0201;
    r.bx.x = 0xFE00;  // ends at 2FFFFh
    callInterrupt(intDisk, r);
    EXPECT_EQ(r.ax.x, 0x0001);
}

TEST_F(DiskBios, InjectedFaults) {
    std::string dir = testing_support::makeTempDir();
    // A cylinder has 17 * 4 sectors, so the image covers cylinders 0 to 5 of the default drive.
    testing_support::writeFile(dir + "/disk.img", numberedImage(17 * 4 * 6));
    sim::DiskConfig disk;
    disk.drives[0].imagePath = dir + "/disk.img";
    // clang-format off
    disk.faults = {
        {diskReset, std::nullopt, diskResetFailed},     // every reset
        {diskSeek, 5, diskSeekFailed},                  // seeks at cylinder 5 only
        {diskRead, 0x105, diskUncorrectable},         // reads at cylinder 261 (CL bits 6-7)
        {diskRead, 0, diskEccCorrected},             // corrected reads at cylinder 0
        {diskTestReady, std::nullopt, diskControllerFailed},  // whatever the drive
        {diskTestReady, std::nullopt, 0xAA},  // never reached: the first match counts
    };
    // clang-format on
    start(disk);
    EXPECT_EQ(call(diskReset, 0x80).ax.b.h, diskResetFailed);
    // Without a fault, reset on the absent 81h gives diskOk and the ready test a time-out, so a
    // fault takes precedence over the drive's own state.
    EXPECT_EQ(call(diskReset, 0x81).ax.b.h, diskResetFailed);
    EXPECT_EQ(call(diskSeek, 0x80, 5).ax.b.h, diskSeekFailed);
    EXPECT_EQ(call(diskSeek, 0x80, 4).ax.b.h, diskOk);
    EXPECT_EQ(call(diskRead, 0x80, 5).ax.b.h, diskOk) << "a seek fault leaves reads alone";
    EXPECT_EQ(call(diskTestReady, 0x80).ax.b.h, diskControllerFailed);
    EXPECT_EQ(call(diskTestReady, 0x81).ax.b.h, diskControllerFailed);
    EXPECT_EQ(call(diskRecalibrate, 0x80).ax.b.h, diskOk);

    // The read at cylinder 5 above left data in the buffer; the fill makes an untouched buffer
    // recognizable.
    std::fill(buffer, buffer + sizeof buffer, 0xEE);
    RegisterBlock r = call(diskRead, 0x80, 0x105);
    EXPECT_EQ(r.ax.x, 0x1000) << "a failed read transfers nothing";
    EXPECT_EQ(r.flags & sim::kCarryFlag, 1);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(call(diskRead, 0x80, 5).ax.x, 0x0001) << "only cylinder 261 fails, not 5 (its low 8 bits)";

    r = call(diskRead, 0x80, 0, 1, 1);
    EXPECT_EQ(r.ax.x, 0x1101) << "a corrected read delivers its sector";
    EXPECT_EQ(r.flags & sim::kCarryFlag, 1);
    // Head 1, sector 1 is sector 17 of the image, and its byte 1 is 17 * 7 + 1 = 120.
    EXPECT_EQ(buffer[1], static_cast<uint8_t>(17 * 7 + 1));
}

}  // namespace
