#include "disktest/int13Check.h"

#include <stdint.h>

#include "disktest/statusText.h"
#include "machine/interrupts.h"
#include "machine/machine.h"
#include "report/format.h"
#include "report/runFlags.h"
#include "report/writer.h"

namespace {

enum StepKind { plainCall, seekCall, firstRead, secondRead };

// What a step does around its call, beyond the call itself.
enum StepFlags {
    onDrive = 1,      // the label begins with the drive's name
    yesNo = 2,        // answered "Yes" or "NO" instead of "Successful" or "FAIL"
    waitBefore = 4,   // a second's wait and a reset come first
    resetAfter = 8,   // the next step starts from a fresh reset
    blankAfter = 16,  // a blank line ends the controller's group
    isTheReset = 32   // its failure earns the closing note on resets
};

struct DiskStep {
    uint8_t function;
    const char* label;
    StepKind kind;
    uint8_t cylinder;
    uint8_t flags;
};

const int stepCount = 10;
// Every label is 44 characters, so each result starts in the same column.
// Each controller test and the parameter call start from a fresh reset;
// every step on the drive waits a second first.
// clang-format off
const DiskStep diskSteps[stepCount] = {
    {diskReset, "Hard disk controller - To reset itself    = ", plainCall, 0, resetAfter | isTheReset},
    {diskRamDiagnostic, "Hard disk controller - To test its RAM    = ", plainCall, 0, resetAfter},
    {diskControllerDiagnostic, "Hard disk controller - To do a self-test  = ", plainCall, 0, resetAfter},
    {diskSetParameters, "Hard disk controller - Drive parameters   = ", plainCall, 0, blankAfter},
    {diskTestReady, " - Reporting as 'ready' ?     = ", plainCall, 0, onDrive | waitBefore | yesNo},
    {diskRecalibrate, " - Recalibrate                = ", plainCall, 0, onDrive | waitBefore},
    {diskSeek, " - Seek to cylinder 5         = ", seekCall, 5, onDrive | waitBefore},
    {diskRead, " - Read first sector on cyl 5 = ", firstRead, 5, onDrive | waitBefore},
    {diskSeek, " - Seek to cylinder 0         = ", seekCall, 0, onDrive | waitBefore},
    {diskRead, " - Read first sector on cyl 0 = ", secondRead, 0, onDrive | waitBefore},
};
// clang-format on

// Carried over from one disk call to the next: a step sets only its own
// fields, the rest is what the BIOS left there.
RegisterBlock diskRegisters;
uint8_t currentFunction;
uint8_t sectorBuffer[512];
// Distinct failure codes in order of first occurrence, at 1..seenStatusCount.
uint8_t seenStatusCodes[stepCount + 1];
int32_t seenStatusCount;
uint8_t resetFailed;

// A controller reset of the target drive between two 100 ms pauses; its
// outcome is not reported.
void resetWithPauses() {
    delayMs(100);
    diskRegisters.ax.b.h = diskReset;
    diskRegisters.dx.b.l = targetDrive;
    callInterrupt(intDisk, diskRegisters);
    delayMs(100);
}

void addDistinctStatus(uint8_t status) {
    for (int32_t i = 1; i <= seenStatusCount; ++i)
        if (seenStatusCodes[i] == status) return;
    ++seenStatusCount;
    seenStatusCodes[seenStatusCount] = status;
}

void callDiskService() {
    diskRegisters.ax.b.h = currentFunction;
    diskRegisters.dx.b.l = targetDrive;
    callInterrupt(intDisk, diskRegisters);
}

void prepareRegisters(const DiskStep& step) {
    if (step.kind == plainCall) return;
    // Sector 1, cylinder bits 8 and 9 (CL bits 6 and 7) clear.
    diskRegisters.cx.b.h = step.cylinder;
    diskRegisters.cx.b.l = 1;
    if (step.kind == seekCall) return;
    diskRegisters.ax.b.l = 1;
    // The second read relies on ES:BX still naming the buffer.
    if (step.kind == firstRead) {
        uint16_t segment = 0, offset = 0;
        dataAddress(sectorBuffer, sizeof sectorBuffer, segment, offset);
        diskRegisters.es = segment;
        diskRegisters.bx.x = offset;
    }
}

void reportStep(const DiskStep& step) {
    uint8_t status = diskRegisters.ax.b.h;
    if (status == diskOk) {
        if (step.flags & yesNo) {
            writeGreen("Yes");
            writeOutLn("              (via function " + byteToHex(currentFunction) + "h)");
        } else {
            writeGreen("Successful");
            writeOutLn("       (via function " + byteToHex(currentFunction) + "h)");
        }
        return;
    }
    if (step.flags & isTheReset) resetFailed = 1;
    addDistinctStatus(status);
    writeRed((step.flags & yesNo ? "NO   [error=" : "FAIL [error=") + byteToHex(status) + "h]");
    writeOutLn(" (via function " + byteToHex(currentFunction) + "h)");
}

// The label that follows overwrites the waiting text, being longer. The
// step may hang the machine: the steps before it go onto the disk, in the
// second's own time.
void waitOneSecond() {
    showProgress("Waiting 1 second ...");
    delayMs(1000, reportToFile == 1 ? commitReportFirst : delayOnly);
    endProgress(0);
    resetWithPauses();
}

void writeClosingBlocks() {
    if (seenStatusCount > 0) {
        writeOutLn("");
        writeOutLn("Error code descriptions:");
        for (int32_t i = 1; i <= seenStatusCount; ++i) {
            writeOut("  ");
            describeStatus(seenStatusCodes[i]);
        }
        writeOutLn("");
    }
    if (resetFailed == 1) {
        writeOutLn("");
        writeOutLn(" INFO - I see that the reset of the controller failed.");
        writeOutLn("        That suggests a controller related issue,");
        writeOutLn("        HOWEVER,");
        writeOutLn("        for some (repeat: some) controllers, e.g. WDXT-GEN, reset will fail");
        writeOutLn("        if a working hard drive is not connected to the controller.");
        writeOutLn("");
    }
}

}  // namespace

void checkInt13() {
    writeOutLn("+--------------------------------------------------+");
    writeOutLn("| Part 5 of 5 - INT 13h                            |");
    writeOutLn("+--------------------------------------------------+");
    // The registers start as at start-up, all zero.
    diskRegisters.ax.x = diskRegisters.bx.x = diskRegisters.cx.x = diskRegisters.dx.x = 0;
    diskRegisters.bp = diskRegisters.si = diskRegisters.di = diskRegisters.ds = diskRegisters.es = 0;
    diskRegisters.flags = 0;
    resetFailed = 0;
    seenStatusCount = 0;
    currentFunction = diskReset;
    // The first call reaches the controller, and may never return.
    commitReport();
    for (int i = 0; i < stepCount; ++i) {
        const DiskStep& step = diskSteps[i];
        if (step.flags & waitBefore) waitOneSecond();
        currentFunction = step.function;
        if (step.flags & onDrive)
            writeOut(targetDriveName + step.label);
        else
            writeOut(step.label);
        prepareRegisters(step);
        callDiskService();
        reportStep(step);
        if (step.flags & resetAfter) resetWithPauses();
        if (step.flags & blankAfter) writeOutLn("");
    }
    writeClosingBlocks();
}
