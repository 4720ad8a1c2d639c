/*
 * Runs ten INT 13h calls from a table and reports how each one ended. For each step checkInt13
 * waits if needed, loads the registers, makes the call and reports the status. The steps share one
 * register block, so what a call leaves there reaches the next, and the order of table and loop
 * matters. Failure codes are collected on the way and explained once at the end by
 * writeClosingBlocks.
 */
#include "disktest/int13Test.h"

#include "disktest/statusText.h"
#include "machine/interrupts.h"
#include "run/driver.h"
#include "run/format.h"
#include "run/writer.h"

RegisterBlock diskRegisters;
uint8_t currentFunction;
uint8_t lastStatus;
uint8_t sectorBuffer[512];
// Ten steps add at most ten codes, and index 0 stays unused.
uint8_t seenStatusCodes[11];
int32_t seenStatusCount;
uint8_t resetFailed;

namespace {

// Says which registers a step needs beyond AH and DL: none, the cylinder and sector, or these with
// a sector count. Only firstRead also sets the buffer address.
enum StepKind { plainCall, seekCall, firstRead, secondRead };

struct DiskStep {
    uint8_t function;
    uint8_t onDrive;  // the label begins with the drive's name
    const char* label;
    StepKind kind;
    uint8_t cylinder;
    uint8_t yesNo;  // answered "Yes" or "NO" instead of "Successful" or "FAIL"
};

// Every label is 44 characters, so each result starts in the same column.
const DiskStep diskSteps[10] = {
    {diskReset, 0, "Hard disk controller - To reset itself    = ", plainCall, 0, 0},
    {diskRamDiagnostic, 0, "Hard disk controller - To test its RAM    = ", plainCall, 0, 0},
    {diskControllerDiagnostic, 0, "Hard disk controller - To do a self-test  = ", plainCall, 0, 0},
    {diskSetParameters, 0, "Hard disk controller - Drive parameters   = ", plainCall, 0, 0},
    {diskTestReady, 1, " - Reporting as 'ready' ?     = ", plainCall, 0, 1},
    {diskRecalibrate, 1, " - Recalibrate                = ", plainCall, 0, 0},
    {diskSeek, 1, " - Seek to cylinder 5         = ", seekCall, 5, 0},
    {diskRead, 1, " - Read first sector on cyl 5 = ", firstRead, 5, 0},
    {diskSeek, 1, " - Seek to cylinder 0         = ", seekCall, 0, 0},
    {diskRead, 1, " - Read first sector on cyl 0 = ", secondRead, 0, 0},
};

// The status comes back in AH over the function number, which is why currentFunction keeps that
// number for the report.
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
    // AL is the number of sectors to read. One sector fills the 512 bytes of sectorBuffer.
    diskRegisters.ax.b.l = 1;
    // The second read relies on ES:BX still naming the buffer.
    if (step.kind == firstRead) {
        uint16_t segment = 0, offset = 0;
        dataAddress(sectorBuffer, sizeof sectorBuffer, segment, offset);
        diskRegisters.es = segment;
        diskRegisters.bx.x = offset;
    }
}

// Must run before the next disk call, including the one in resetWithPauses, because that call
// replaces the status in AH.
void reportStep(const DiskStep& step, int number) {
    lastStatus = diskRegisters.ax.b.h;
    if (lastStatus == diskOk) {
        if (step.yesNo) {
            writeGreen("Yes");
            writeOutLn("              (via function " + byteToHex(currentFunction) + "h)");
        } else {
            writeGreen("Successful");
            writeOutLn("       (via function " + byteToHex(currentFunction) + "h)");
        }
        return;
    }
    // Step 1 is the controller's own reset. Failures of the resets between steps do not count
    // here.
    if (number == 1) resetFailed = 1;
    addDistinctStatus(lastStatus);
    writeRed((step.yesNo ? "NO   [error=" : "FAIL [error=") + byteToHex(lastStatus) + "h]");
    writeOutLn(" (via function " + byteToHex(currentFunction) + "h)");
}

// The label that follows overwrites the waiting text, being longer. The
// step may hang the machine: the steps before it go onto the disk, in the
// second's own time.
void waitOneSecond() {
    showProgress("Waiting 1 second ...");
    delayMs(1000, reportToFile == 1 ? commitReportFirst : delayOnly);
    endProgress(0);
    // With its two 100 ms pauses, a drive step begins about 1.2 seconds after the previous one,
    // plus the time of the reset.
    resetWithPauses();
}

// Both blocks can appear: a failed reset also has its code in the list.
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

// Loads only AH and DL, leaving ES:BX as it stands for the second read.
void resetWithPauses() {
    delayMs(100);
    diskRegisters.ax.b.h = diskReset;
    diskRegisters.dx.b.l = targetDrive;
    callInterrupt(intDisk, diskRegisters);
    delayMs(100);
}

// Codes 80h, 20h, 80h leave two entries. There is no bounds check: the array suffices because
// checkInt13 clears the count and each step adds one code at most.
void addDistinctStatus(uint8_t status) {
    for (int32_t i = 1; i <= seenStatusCount; ++i)
        if (seenStatusCodes[i] == status) return;
    ++seenStatusCount;
    seenStatusCodes[seenStatusCount] = status;
}

void checkInt13() {
    writeOutLn("+--------------------------------------------------+");
    writeOutLn("| Part 5 of 5 - INT 13h                            |");
    writeOutLn("+--------------------------------------------------+");
    resetFailed = 0;
    seenStatusCount = 0;
    currentFunction = diskReset;
    // The first call reaches the controller, and may never return.
    commitReport();
    for (int number = 1; number <= 10; ++number) {
        const DiskStep& step = diskSteps[number - 1];
        // Steps 5 to 10 are the ones on the drive.
        if (number >= 5) waitOneSecond();
        currentFunction = step.function;
        if (step.onDrive)
            writeOut(targetDriveName + step.label);
        else
            writeOut(step.label);
        // Has to follow waitOneSecond, whose reset uses the same register block and would
        // overwrite AH and may change the rest.
        prepareRegisters(step);
        callDiskService();
        reportStep(step, number);
        // Each controller test and the parameter call start from a fresh reset.
        if (number <= 3) resetWithPauses();
        if (number == 4) writeOutLn("");
    }
    writeClosingBlocks();
}

void resetDiskTestState() {
    diskRegisters = RegisterBlock();
    currentFunction = 0;
    lastStatus = 0;
    for (unsigned i = 0; i < sizeof sectorBuffer; ++i) sectorBuffer[i] = 0;
    for (unsigned i = 0; i < sizeof seenStatusCodes; ++i) seenStatusCodes[i] = 0;
    seenStatusCount = 0;
    resetFailed = 0;
}
