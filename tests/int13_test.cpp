// Report section 5, the ten INT 13h calls, and the status descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "disktest/int13Check.h"
#include "disktest/statusText.h"
#include "machine/interrupts.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "sim/disk.h"
#include "tests/support.h"

using testing_support::crlfLines;
using testing_support::ProbeRun;

namespace {

// Keeps every call's registers as they went in and came out, and the 512
// bytes at ES:BX after each read.
class RecordingDisk : public sim::DiskBios {
public:
    using sim::DiskBios::DiskBios;
    // Entries are stored before answer() runs, so inside answer() the index of the current call is
    // entries.size() - 1. The function number is taken from the stored entry because by now AH in
    // regs holds the status.
    void call(RegisterBlock& regs, sim::Memory& memory) override {
        entries.push_back(regs);
        answer(regs, memory);
        exits.push_back(regs);
        if (entries.back().ax.b.h == diskRead) {
            std::vector<uint8_t> bytes;
            // The cast keeps BX + i within 16 bits, so the offset wraps inside the segment as it
            // does on the processor.
            for (uint16_t i = 0; i < 512; ++i)
                bytes.push_back(memory.read(sim::linear(regs.es, static_cast<uint16_t>(regs.bx.x + i))));
            // Failed reads are stored too. The index counts reads, not calls: 0 is the read on
            // cylinder 5 and 1 the read on cylinder 0.
            afterReads.push_back(bytes);
        }
    }
    // Derived disks override this and not call(), so the recording stays in place whatever they
    // answer. The qualified name goes straight to the simulated BIOS; a plain call() would come
    // back here without end.
    virtual void answer(RegisterBlock& regs, sim::Memory& memory) { sim::DiskBios::call(regs, memory); }

    std::vector<RegisterBlock> entries, exits;
    std::vector<std::vector<uint8_t>> afterReads;
};

// Answers the reporting calls (every other call, from the first) with the
// given codes in turn and the resets between them with success.
class ScriptedDisk : public RecordingDisk {
public:
    // The section makes ten reporting calls, so ten codes are needed; a shorter list would be read
    // past its end.
    explicit ScriptedDisk(std::vector<uint8_t> codes) : codes_(std::move(codes)) {}
    void answer(RegisterBlock& regs, sim::Memory&) override {
        size_t n = entries.size() - 1;
        // Call 0 gets codes_[0], call 2 gets codes_[1] and call 18 gets codes_[9]; the odd calls
        // are the resets. Just AH is changed, and a read puts nothing into memory.
        regs.ax.b.h = n % 2 == 0 ? codes_[n / 2] : 0;
    }

private:
    std::vector<uint8_t> codes_;
};

// The function numbers as the report prints them, in step order. 0C and 02 come twice because seek
// and read are done on cylinder 5 and then on cylinder 0.
const char* const kFunctions[10] = {"00", "12", "14", "09", "10", "11", "0C", "02", "0C", "02"};
// clang-format off
const char* const kLabels[10] = {
    "Hard disk controller - To reset itself    = ", "Hard disk controller - To test its RAM    = ",
    "Hard disk controller - To do a self-test  = ", "Hard disk controller - Drive parameters   = ",
    " - Reporting as 'ready' ?     = ",              " - Recalibrate                = ",
    " - Seek to cylinder 5         = ",              " - Read first sector on cyl 5 = ",
    " - Seek to cylinder 0         = ",              " - Read first sector on cyl 0 = ",
};
// clang-format on

// The report of a section whose steps returned these statuses.
std::vector<std::string> expectedReport(const std::vector<uint8_t>& statuses, const std::string& drive = "Hard drive 0") {
    // The banner fills rows 0 to 2, steps 1 to 4 rows 3 to 6, a blank row is 7, and steps 5 to 10
    // fill rows 8 to 13. The colour tests use these numbers.
    std::vector<std::string> lines = {
        "+--------------------------------------------------+",
        "| Part 5 of 5 - INT 13h                            |",
        "+--------------------------------------------------+",
    };
    for (int i = 0; i < 10; ++i) {
        // The first four labels are complete, as they concern the controller. The others start
        // with " - " and need the drive's name in front. Either way the result text starts in
        // column 44.
        std::string line = (i < 4 ? "" : drive) + kLabels[i];
        char code[3];
        std::snprintf(code, sizeof code, "%02X", statuses[i]);
        // Step 5 asks a question, so its words are Yes and NO. Each result is padded to 17
        // characters, which keeps "(via function" in column 61: "FAIL [error=20h]" is 16
        // characters and a space, "Successful" 10 and seven spaces.
        if (statuses[i] != 0)
            line += std::string(i == 4 ? "NO   [error=" : "FAIL [error=") + code + "h] (via function ";
        else
            line += i == 4 ? "Yes              (via function " : "Successful       (via function ";
        lines.push_back(line + kFunctions[i] + "h)");
        if (i == 3) lines.push_back("");
    }
    return lines;
}

// Expected whenever step 1 itself fails, and placed after the error descriptions. A reset that
// fails between two steps does not bring it up.
const std::vector<std::string> kInfoBlock = {
    "",
    " INFO - I see that the reset of the controller failed.",
    "        That suggests a controller related issue,",
    "        HOWEVER,",
    "        for some (repeat: some) controllers, e.g. WDXT-GEN, reset will fail",
    "        if a working hard drive is not connected to the controller.",
    "",
};

std::vector<std::string> describedBlock(const std::vector<std::string>& descriptions) {
    std::vector<std::string> lines = {"", "Error code descriptions:"};
    for (const auto& d : descriptions) lines.push_back("  " + d);
    lines.push_back("");
    return lines;
}

// Runs the section alone on drive 80h, as the driver would after sections
// 1 to 4, with the report file open.
struct Section {
    // Without a disk of its own a test gets a recording one with the machine's disk settings. The
    // disk goes in before checkInt13 runs, and the drive and the report flag are set after
    // clearRunFlags, so that the clearing cannot undo them.
    explicit Section(const sim::MachineConfig& m = sim::MachineConfig(), std::unique_ptr<RecordingDisk> d = nullptr)
        : run(m) {
        if (!d) d = std::make_unique<RecordingDisk>(m.disk);
        // The plain pointer is taken before the move, because d is empty afterwards. The machine
        // owns the disk from then on, and this pointer is good only while run exists.
        disk = d.get();
        run.pc.setDisk(std::move(d));
        sim::install(&run.pc);
        clearRunFlags();
        pauseDisabled = 1;
        targetDrive = 0x80;
        targetDriveName = "Hard drive 0";
        run.openReportFile();
        reportToFile = 1;
        checkInt13();
    }
    // The screen without the cursor's empty row.
    std::vector<std::string> lines() const {
        auto l = run.screenLines();
        l.pop_back();
        return l;
    }
    ProbeRun run;
    RecordingDisk* disk;
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DiskTests, AllTenSucceedOnScreenAndInTheFile) {
    Section s;
    std::vector<std::string> expected = expectedReport(std::vector<uint8_t>(10, 0));
    // Each label overwrote its waiting text completely.
    EXPECT_EQ(s.lines(), expected);
    // The waiting text ends in a carriage return without a line feed, so the label is written over
    // it on the same row. That can be seen only in the raw output, since the screen shows just the
    // label.
    EXPECT_NE(s.run.output().find("Waiting 1 second ...\rHard drive 0 - Recalibrate"), std::string::npos);
    // The file: the same lines, no waiting text, no carriage return of its own.
    std::string file = s.run.reportFile();
    EXPECT_EQ(crlfLines(file), expected);
    EXPECT_EQ(file.find("Waiting"), std::string::npos);
    for (size_t i = 0; i < file.size(); ++i)
        if (file[i] == '\r') {
            // A bare carriage return in the file would mean that the overwriting trick had leaked
            // from the screen into the report.
            EXPECT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << i;
        }
    // Six one-second waits and nine resets framed by 100 ms each.
    EXPECT_EQ(s.run.pc.clock.delayedMs(), 6 * 1000u + 9 * 200u);
    // The success word green, everything else light grey.
    auto rows = s.run.pc.console.screen().transcriptRows();
    // Row 7 is left out because it is the blank row after step 4.
    for (int row : {3, 4, 5, 6, 8, 9, 10, 11, 12, 13}) {
        // The coloured word starts in column 44. Row 8 is step 5 with "Yes", columns 44 to 46; the
        // other rows have "Successful", columns 44 to 53.
        int wordEnd = row == 8 ? 47 : 54;
        for (int col = 0; col < 80; ++col)
            EXPECT_EQ(rows[row][col].color, col >= 44 && col < wordEnd ? 2 : 7) << row << "," << col;
    }
}

TEST(DiskTests, CallsInOrderWithAResetBeforeEveryStepAfterTheFirst) {
    Section s;
    // clang-format off
    const uint8_t functions[19] = {diskReset,
                                   diskReset, diskRamDiagnostic,
                                   diskReset, diskControllerDiagnostic,
                                   diskReset, diskSetParameters,
                                   diskReset, diskTestReady,
                                   diskReset, diskRecalibrate,
                                   diskReset, diskSeek,
                                   diskReset, diskRead,
                                   diskReset, diskSeek,
                                   diskReset, diskRead};
    // clang-format on
    ASSERT_EQ(s.disk->entries.size(), 19u);
    // Ten steps and nine resets between them make 19 calls. Even indexes are the steps and odd
    // ones the resets.
    for (size_t i = 0; i < 19; ++i) {
        EXPECT_EQ(s.disk->entries[i].ax.b.h, functions[i]) << i;
        EXPECT_EQ(s.disk->entries[i].dx.b.l, 0x80) << i;
    }
    // From step 2 on, step k is call 2k - 2: step 7 is call 12, step 8 call 14, step 9 call 16 and
    // step 10 call 18.
    const RegisterBlock& seek5 = s.disk->entries[12];
    const RegisterBlock& read5 = s.disk->entries[14];
    const RegisterBlock& seek0 = s.disk->entries[16];
    const RegisterBlock& read0 = s.disk->entries[18];
    // CH holds the cylinder and CL the sector, which counts from 1. So 0501h is cylinder 5, sector
    // 1, and 0001h is cylinder 0, sector 1.
    EXPECT_EQ(seek5.cx.x, 0x0501);
    EXPECT_EQ(seek0.cx.x, 0x0001);
    EXPECT_EQ(read5.cx.x, 0x0501);
    EXPECT_EQ(read0.cx.x, 0x0001);
    EXPECT_EQ(read5.ax.b.l, 1);
    EXPECT_EQ(read0.ax.b.l, 1);
    // One buffer for both reads, in RAM below the video memory.
    EXPECT_EQ(read0.es, read5.es);
    EXPECT_EQ(read0.bx.x, read5.bx.x);
    // The end of the buffer is checked as well as its start: all 512 bytes of the one sector must
    // fit below the top of RAM.
    EXPECT_LE(sim::linear(read5.es, read5.bx.x) + 512, sim::kRamTop);
    for (const RegisterBlock& r : s.disk->entries) EXPECT_EQ(r.dx.b.h, 0) << "DH is never set";
}

// What one call leaves in the block is what the next call gets.
class MarkingDisk : public RecordingDisk {
public:
    void answer(RegisterBlock& regs, sim::Memory& memory) override {
        sim::DiskBios::call(regs, memory);
        // The entry is already stored at this point, so size 2 means call index 1. The marks are
        // set after the simulated call and show up from index 2 on.
        if (entries.size() == 2) {  // the reset after step 1
            regs.dx.b.h = 1;
            regs.si = 0xBEEF;
        }
        // Size 17 is call index 16. The reset at index 17 must pass the moved BX on unharmed to
        // the read at index 18.
        if (entries.size() == 17) regs.bx.x = static_cast<uint16_t>(regs.bx.x + 0x200);  // step 9's seek
    }
};

TEST(DiskTests, RegisterBlockCarriesOverFromCallToCall) {
    Section s(sim::MachineConfig(), std::make_unique<MarkingDisk>());
    const auto& in = s.disk->entries;
    // Starts at 2 because calls 0 and 1 went in before the marks were made.
    for (size_t i = 2; i < in.size(); ++i) {
        EXPECT_EQ(in[i].dx.b.h, 1) << i;
        EXPECT_EQ(in[i].si, 0xBEEF) << i;
    }
    EXPECT_EQ(in[18].bx.x, in[14].bx.x + 0x200) << "step 10 sets no ES:BX of its own";
    EXPECT_EQ(in[18].es, in[14].es);
}

// Steps are numbered from 1 as in the report, so {7, 0x40} goes to index 6. Steps that are not
// named keep 0, which is success.
std::vector<uint8_t> withFailures(std::initializer_list<std::pair<int, uint8_t>> failures) {
    std::vector<uint8_t> statuses(10, 0);
    for (auto [step, status] : failures) statuses[static_cast<size_t>(step - 1)] = status;
    return statuses;
}

TEST(DiskTests, FailuresAreReportedAndTheirCodesDescribedOnce) {
    struct Case {
        const char* what;
        sim::DiskConfig disk;
        std::vector<uint8_t> statuses;
        std::vector<std::string> descriptions;
        bool info;
    };
    sim::DiskConfig resetFails, noDiagnostics, noDrive, badTracks, oddCode;
    // A fault is a function, a cylinder and the status to return; nullopt makes it apply to any
    // cylinder. Every reset fails here, and yet step 1 alone may be reported.
    resetFails.faults = {{diskReset, std::nullopt, diskControllerFailed}};  // the resets between steps too
    noDiagnostics.diagnostics = false;
    // Only steps 5 to 10 need the drive, so the controller's four steps still succeed. Six
    // failures share code 80h and must give a single description.
    noDrive.drives[0] = sim::absentDrive();
    // Hits steps 7, 8 and 10. Step 9, the seek to cylinder 0, matches no fault and succeeds. 11h
    // is reported as a failure although its description is only a warning.
    badTracks.faults = {{diskSeek, 5, diskSeekFailed}, {diskRead, 5, diskUncorrectable}, {diskRead, 0, diskEccCorrected}};
    oddCode.faults = {{diskTestReady, std::nullopt, 0x0E}};
    // clang-format off
    const Case cases[] = {
        {"only step 1", resetFails, withFailures({{1, 0x20}}), {"Error 20h = Disk controller error"}, true},
        {"no 12h, 14h", noDiagnostics, withFailures({{2, 0x01}, {3, 0x01}}), {"Error 01h = Bad command"}, false},
        {"no drive", noDrive, withFailures({{5, 0x80}, {6, 0x80}, {7, 0x80}, {8, 0x80}, {9, 0x80}, {10, 0x80}}),
         {"Error 80h = Time out error"}, false},
        {"bad cylinder 5", badTracks, withFailures({{7, 0x40}, {8, 0x10}, {10, 0x11}}),
         {"Error 40h = Seek failed", "Error 10h = Uncorrectable read error",
          "Error 11h = WARNING: Read error, corrected by ECC"},
         false},
        {"code without a row", oddCode, withFailures({{5, 0x0E}}), {"Error 0Eh = ???"}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        sim::MachineConfig m;
        m.disk = c.disk;
        Section s(m);
        auto expected = concat(expectedReport(c.statuses), describedBlock(c.descriptions));
        // The information block comes last, after the blank row that closes the descriptions.
        if (c.info) expected = concat(expected, kInfoBlock);
        EXPECT_EQ(s.lines(), expected) << c.what;
        EXPECT_EQ(crlfLines(s.run.reportFile()), expected) << c.what;
        // A failed disk call is a finding to report and not a reason to stop the run.
        EXPECT_EQ(abortRequested, 0);
    }
}

TEST(DiskTests, FailureWordIsLightRedAndTheRestGrey) {
    sim::MachineConfig m;
    m.disk.faults = {{diskReset, std::nullopt, diskControllerFailed}, {diskTestReady, std::nullopt, diskTimeOut}};
    Section s(m);
    auto rows = s.run.pc.console.screen().transcriptRows();
    // Rows 3 and 8 are steps 1 and 5. "FAIL [error=20h]" and "NO   [error=80h]" are both 16
    // characters, so columns 44 to 59 are red, brackets included.
    for (int row : {3, 8})
        for (int col = 40; col < 80; ++col)
            EXPECT_EQ(rows[row][col].color, col >= 44 && col < 60 ? 12 : 7) << row << "," << col;
}

TEST(DiskTests, TenDifferentCodesListedInOrderOfFirstOccurrence) {
    // Ten different non-zero codes are the most that one run can produce. They are in no numeric
    // order, so a sorted list would fail, and step 1 fails with FFh, which brings up the
    // information block too.
    const std::vector<uint8_t> codes = {0xFF, 0x11, 0x01, 0x80, 0x0A, 0x40, 0x20, 0xE0, 0xCC, 0x04};
    Section s(sim::MachineConfig(), std::make_unique<ScriptedDisk>(codes));
    auto expected = concat(expectedReport(codes),
                           describedBlock({"Error FFh = Sense operation failed",
                                           "Error 11h = WARNING: Read error, corrected by ECC", "Error 01h = Bad command",
                                           "Error 80h = Time out error", "Error 0Ah = ???", "Error 40h = Seek failed",
                                           "Error 20h = Disk controller error", "Error E0h = ???",
                                           "Error CCh = Write fault on drive", "Error 04h = Sector not found"}));
    EXPECT_EQ(s.lines(), concat(expected, kInfoBlock));
    auto lines = s.lines();
    // The two spaces in the prefix keep the heading "Error code descriptions:" out of the count.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  Error ", 0) == 0; }),
              10);
}

TEST(DiskTests, ResetStatusesAreNeitherReportedNorDescribed) {
    // Every reset between the steps fails with its own code.
    class FailingResets : public RecordingDisk {
    public:
        void answer(RegisterBlock& regs, sim::Memory& memory) override {
            size_t n = entries.size() - 1;
            sim::DiskBios::call(regs, memory);
            // Only odd calls, the resets between steps, are changed. The codes run from 31h at n =
            // 1 to 41h at n = 17, all different, so any that reached the report could be traced to
            // its reset.
            if (n % 2 == 1) regs.ax.b.h = static_cast<uint8_t>(0x30 + n);
        }
    };
    Section s(sim::MachineConfig(), std::make_unique<FailingResets>());
    EXPECT_EQ(s.lines(), expectedReport(std::vector<uint8_t>(10, 0)));
    EXPECT_EQ(testing_support::findLine(s.lines(), "Error code descriptions:"), -1);
}

TEST(DiskTests, Hd1TargetsDrive81hInEveryCall) {
    // A whole machine, so that the earlier sections let the run get here.
    sim::MachineConfig m = testing_support::defaultMachine();
    // Gives the machine a second drive, so that the calls for 81h find one and all ten steps can
    // succeed.
    m.disk.drives[1] = sim::DriveConfig();
    ProbeRun r(m);
    auto disk = std::make_unique<RecordingDisk>(m.disk);
    RecordingDisk* recorded = disk.get();
    r.pc.setDisk(std::move(disk));
    r.run({"/NOPAUSE", "/hd1"});
    ASSERT_EQ(recorded->entries.size(), 19u);
    for (const RegisterBlock& regs : recorded->entries) EXPECT_EQ(regs.dx.b.l, 0x81);
    auto lines = r.screenLines();
    auto expected = expectedReport(std::vector<uint8_t>(10, 0), "Hard drive 1");
    // The search uses the banner's title, because the +---+ rule above it looks the same in other
    // sections; one row back is that rule. A title that is not found gives -1 - 1 = -2, which the
    // next check catches.
    auto from = testing_support::findLine(lines, expected[1]) - 1;
    ASSERT_GE(from, 0);
    // Runs to the end of the screen without the cursor's row, so the section must also be the last
    // thing printed.
    std::vector<std::string> section(lines.begin() + from, lines.end() - 1);
    EXPECT_EQ(section, expected);
}

TEST(DiskTests, ReadsBringTheImageSectorsIntoTheBuffer) {
    std::string dir = testing_support::makeTempDir();
    // 20 cylinders of 2 heads and 17 sectors; cylinder 5 starts at sector 170.
    std::vector<uint8_t> image(20 * 2 * 17 * 512);
    // Mixes the sector number with a count that repeats every 251 bytes. As 251 does not divide
    // 512, neighbouring sectors start at different points of the pattern. Sector 0 starts with 0,
    // and sector 170 with 170 + 194 = 364, stored as 108.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 512 + i % 251);
    testing_support::writeFile(dir + "/drive.img", image);
    sim::MachineConfig m;
    m.disk.drives[0].cylinders = 20;
    m.disk.drives[0].heads = 2;
    m.disk.drives[0].sectors = 17;
    m.disk.drives[0].imagePath = dir + "/drive.img";
    Section s(m);
    ASSERT_EQ(s.disk->afterReads.size(), 2u);
    // Cylinder 5 is preceded by 5 * 2 * 17 = 170 sectors, so its first sector is the 512 bytes
    // from 170 * 512 = 87040.
    EXPECT_EQ(s.disk->afterReads[0], std::vector<uint8_t>(image.begin() + 170 * 512, image.begin() + 171 * 512));
    EXPECT_EQ(s.disk->afterReads[1], std::vector<uint8_t>(image.begin(), image.begin() + 512));
    EXPECT_EQ(s.lines(), expectedReport(std::vector<uint8_t>(10, 0)));
}

TEST(StatusDescriptions, EveryCodeGivesOneLineWithItsOwnDigits) {
    const uint8_t described[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B,
                                 0x0C, 0x10, 0x11, 0x20, 0x40, 0x80, 0xBB, 0xCC, 0xFF};
    ProbeRun r;
    sim::install(&r.pc);
    clearRunFlags();
    // Code 0 is success and has no description, so the loop starts at 1. The counter is an int
    // because a uint8_t could never exceed 255 and the loop would not end.
    for (int code = 1; code <= 255; ++code) describeStatus(static_cast<uint8_t>(code));
    auto lines = r.screenLines();
    // 255 description rows and the cursor's empty row make 256, and code n is therefore on row n -
    // 1.
    ASSERT_EQ(lines.size(), 256u) << "one line per code";
    for (int code = 1; code <= 255; ++code) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "Error %02Xh = ", code);
        const std::string& line = lines[static_cast<size_t>(code - 1)];
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        bool hasRow = std::find(std::begin(described), std::end(described), code) != std::end(described);
        EXPECT_EQ(line == std::string(prefix) + "???", !hasRow) << line;
    }
    EXPECT_EQ(lines[0x02 - 1], "Error 02h = Address mark not found");
    EXPECT_EQ(lines[0x09 - 1], "Error 09h = DMA crossed 64k boundary");
    EXPECT_EQ(lines[0xBB - 1], "Error BBh = Undefined error");
}

}  // namespace
