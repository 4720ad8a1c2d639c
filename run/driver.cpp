#include "run/driver.h"

#include "controller/expansionRom.h"
#include "disktest/int0dCheck.h"
#include "disktest/int13Check.h"
#include "machine/machine.h"
#include "motherboard/biosCheck.h"
#include "motherboard/cpuClass.h"
#include "report/format.h"
#include "report/reportFile.h"
#include "report/runFlags.h"
#include "report/writer.h"
#include "run/switches.h"
#include "version.h"

static const char asterisks[] = "*******************************************************";

// Works on a copy and changes only a to z; code page characters above 7Fh stay as they are.
Text upperCase(const Text& text) {
    Text t = text;
    for (int i = 0; i < t.length; ++i)
        if (t.chars[i] >= 'a' && t.chars[i] <= 'z') t.chars[i] = static_cast<char>(t.chars[i] - 'a' + 'A');
    return t;
}

void showHelp() {
    consoleWriteLn("");
    consoleWriteLn("Command line switches/options:");
    consoleWriteLn("");
    for (int i = 0; i < probeSwitchCount; ++i) {
        const ProbeSwitch& s = probeSwitches[i];
        // The help begins in column 13, after the name or under the line before.
        Text column = s.name;
        // The bound of 4 matters as well as the null: /HD1 fills all four entries and has no null
        // after them.
        for (int line = 0; line < 4 && s.help[line] != 0; ++line) {
            while (column.length < 12) column.append(' ');
            consoleWriteLn(column + s.help[line]);
            // Emptied so that the next help line is padded with twelve blanks instead of repeating
            // the name.
            column = Text();
        }
        consoleWriteLn("");
    }
}

static Text twoDigits(uint8_t value) {
    // Stripping leaves at least one digit, so 7 gives "7" and then "07", and 0 gives "00".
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

// Reached only by runs that got past the help and the word limit; the early returns in probeMain
// have no report file to close.
void endOfRun() {
    if (reportToFile == 1) reportFileClose();
    consoleWrite(" ");
}

static void writeBanner() {
    writeOutLn("");
    writeOutLn(asterisks);
    // sizeof counts the terminating zero, so padding to sizeof minus 2 leaves one column for the
    // closing asterisk.
    Text title = "*  HDCPROBE, version " HDCPROBE_VERSION "   (" HDCPROBE_RELEASED ")";
    while (title.length < static_cast<int>(sizeof asterisks) - 2) title.append(' ');
    writeOutLn(title + "*");
    writeOutLn("*  INT 13h on XT-class MFM/RLL controllers.           *");
    writeOutLn(asterisks);
    writeOutLn("");
}

// Looks at the first word only: "/? /FILE" shows the help, while "/FILE /?" starts a run.
static bool helpAsked() {
    Text first = argumentText(1);
    return first == "?" || first == "/?" || upperCase(first) == "/HELP";
}

static void takeRunSettings() {
    // The tail read once for all its words, not once a word as argumentText
    // does: under DOS every read of it is a walk through the PSP.
    Text tail = commandTail();
    int16_t count = tailWordCount(tail);
    for (int16_t w = 1; w <= count; ++w) {
        Text word = upperCase(tailWord(tail, w));
        for (int i = 0; i < probeSwitchCount; ++i)
            if (word == probeSwitches[i].name) *probeSwitches[i].flag = 1;
    }
    targetDrive = 0x80;
    targetDriveName = "Hard drive 0";
    if (driveOneAsked) targetDrive = 0x81;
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
    // The banner went out before the /FILE flag was set, so the file gets a heading of its own.
    // Writing it directly keeps it off the screen.
    reportFileWriteLn("");
    reportFileWriteLn(asterisks);
    reportFileWriteLn("*  HDCPROBE version " HDCPROBE_VERSION);
    reportFileWriteLn("*  Executed: " + getDateTimeString() + "  (dd/mm/yyyy hh:mm:ss)");
    reportFileWriteLn(asterisks);
    reportFileWriteLn("");
}

// Runs the report sections in their fixed order until one asks to abort.
// Sections 1 to 4 read only what the BIOS's power-on test has read: the
// first commit is section 5's, before it reaches the controller.
static void runSections() {
    checkMotherboardClass();
    // The checks report a wish to stop through this global. Returning, rather than exiting, lets
    // probeMain still reach endOfRun and close the report.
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
    clearRunFlags();
    uint8_t shown = startShown();
    if (shown == startShownNothing) writeBanner();
    if (argumentCount() > maxArguments) {
        consoleWriteLn("");
        consoleWriteLn("More than " + decimalDigits(maxArguments, 1) + " parameters in command line.");
        consoleWriteLn("Aborting ...");
        return 0;
    }
    if (helpAsked()) {
        showHelp();
        return 0;
    }
    takeRunSettings();
    if (shown != startShownWaited) {
        showProgress("Waiting 3 seconds ...");
        delayMs(3000);
    }
    endProgress(0);
    if (reportToFile == 1) openReportFile();
    runSections();
    endOfRun();
    return 0;
}
