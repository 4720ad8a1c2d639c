#include "run/driver.h"

#include "controller/expansionRom.h"
#include "disktest/int0dCheck.h"
#include "disktest/int13Check.h"
#include "machine/machine.h"
#include "measure/crc32.h"
#include "motherboard/biosCheck.h"
#include "motherboard/cpuClass.h"
#include "run/format.h"
#include "run/writer.h"

uint8_t abortRequested;
uint8_t pauseDisabled;
uint8_t reportToFile;
uint8_t skipMotherboardCheck;
uint8_t skipIntCheck;
uint8_t targetDrive;
Text targetDriveName;

static const char asterisks[] = "*******************************************************";

Text upperCase(const Text& text) {
    Text t = text;
    for (int i = 0; i < t.length; ++i)
        if (t.chars[i] >= 'a' && t.chars[i] <= 'z') t.chars[i] = static_cast<char>(t.chars[i] - 'a' + 'A');
    return t;
}

uint8_t switchGiven(const Text& switchText) {
    int16_t count = argumentCount();
    for (int16_t i = 1; i <= count; ++i)
        if (upperCase(argumentText(i)) == switchText) return 1;
    return 0;
}

void showHelp() {
    consoleWriteLn("");
    consoleWriteLn("Command line switches/options:");
    consoleWriteLn("");
    consoleWriteLn("/FILE       Screen output will be copied to a file named HDCPROBE.TXT");
    consoleWriteLn("");
    consoleWriteLn("/NOPAUSE    Program will not pause for user acknowledgment.");
    consoleWriteLn("");
    consoleWriteLn("/NOMBCHECK  Program will not try to ID the motherboard's BIOS ROM.");
    consoleWriteLn("");
    consoleWriteLn("/NOINTCHECK Program will not examine the 0Dh interrupt vector.");
    consoleWriteLn("");
    consoleWriteLn("/HD1        The program will target hard drive 1 instead of hard drive 0.");
    consoleWriteLn("            Primarily intended for use when BOTH of the following are true:");
    consoleWriteLn("            - The computer has both an MFM controller/drive and XT-IDE card.");
    consoleWriteLn("            - The computer booted from the XT-IDE card.");
    consoleWriteLn("");
}

static Text twoDigits(uint8_t value) {
    Text t = decimalDigits(value, 1);
    if (t.length == 1) t = "0" + t;
    return t;
}

Text getDateTimeString() {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    getLocalDate(year, month, day);
    getLocalTime(hour, minute, second);
    return twoDigits(day) + "/" + twoDigits(month) + "/" + longToDecimal(year) + " " + twoDigits(hour) + ":"
           + twoDigits(minute) + ":" + twoDigits(second);
}

void endOfRun() {
    if (reportToFile == 1) reportFileClose();
    consoleWrite(" ");
}

static void writeBanner() {
    writeOutLn("");
    writeOutLn(asterisks);
    writeOutLn("*  HDCPROBE, version 3.2   (Oct 2025)                 *");
    writeOutLn("*  INT 13h on XT-class MFM/RLL controllers.           *");
    writeOutLn(asterisks);
    writeOutLn("");
}

static bool helpAsked() {
    Text first = argumentText(1);
    return first == "?" || first == "/?" || upperCase(first) == "/HELP";
}

static void takeRunSettings() {
    pauseDisabled = 0;
    if (switchGiven("/NOPAUSE")) pauseDisabled = 1;
    reportToFile = 0;
    if (switchGiven("/FILE")) reportToFile = 1;
    skipMotherboardCheck = 0;
    if (switchGiven("/NOMBCHECK")) skipMotherboardCheck = 1;
    skipIntCheck = 0;
    if (switchGiven("/NOINTCHECK")) skipIntCheck = 1;
    targetDrive = 0x80;
    targetDriveName = "Hard drive 0";
    if (switchGiven("/HD1")) targetDrive = 0x81;
    if (targetDrive == 0x81) targetDriveName = "Hard drive 1";
}

static void openReportFile() {
    consoleWriteLn("Because you used the /FILE switch, I will copy all program output");
    consoleWriteLn("to a file named HDCPROBE.TXT");
    consoleWriteLn("");
    consoleWrite("Press a key to continue ");
    while (!keyWaiting()) {
    }
    takeKey();
    // The prompt's whole width: when the file cannot be created, the error
    // takes this line, and no end of the prompt may stand beside it.
    consoleWrite("\r                        \r");
    reportFileCreate();
    reportFileWriteLn("");
    reportFileWriteLn(asterisks);
    reportFileWriteLn("*  HDCPROBE version 3.2");
    reportFileWriteLn("*  Executed: " + getDateTimeString() + "  (dd/mm/yyyy hh:mm:ss)");
    reportFileWriteLn(asterisks);
    reportFileWriteLn("");
}

// Runs the report sections in their fixed order until one asks to abort.
// Sections 1 to 4 read only what the BIOS's power-on test has read: the
// first commit is section 5's, before it reaches the controller.
static void runSections() {
    checkMotherboardClass();
    if (abortRequested == 1) return;
    checkMotherboardBios();
    if (abortRequested == 1) return;
    checkExpansionRom();
    if (abortRequested == 1) return;
    checkInt0D();
    if (abortRequested == 1) return;
    checkInt13();
    if (abortRequested == 1) return;
}

int probeMain() {
    writeBanner();
    abortRequested = 0;
    if (argumentCount() > 4) {
        consoleWriteLn("");
        consoleWriteLn("More than 4 parameters in command line.");
        consoleWriteLn("Aborting ...");
        return 0;
    }
    if (helpAsked()) {
        showHelp();
        return 0;
    }
    takeRunSettings();
    showProgress("Waiting 3 seconds ...");
    delayMs(3000);
    endProgress(0);
    if (reportToFile == 1) openReportFile();
    runSections();
    endOfRun();
    return 0;
}

void resetRunState() {
    abortRequested = 0;
    pauseDisabled = 0;
    reportToFile = 0;
    skipMotherboardCheck = 0;
    skipIntCheck = 0;
    targetDrive = 0;
    targetDriveName = Text();
    crcText = Text();
    resetCpuClassState();
    resetBiosCheckState();
    resetExpansionRomState();
    resetDiskTestState();
}
