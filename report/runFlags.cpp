/*
 * Holds the settings shared by the whole run, and returns them to their start-up values so that a
 * second run inherits nothing.
 */
#include "report/runFlags.h"

uint8_t abortRequested;
uint8_t pauseDisabled;
uint8_t reportToFile;
uint8_t skipMotherboardCheck;
uint8_t skipIntCheck;
uint8_t driveOneAsked;
uint8_t targetDrive;
Text targetDriveName;

void clearRunFlags() {
    abortRequested = 0;
    pauseDisabled = 0;
    reportToFile = 0;
    skipMotherboardCheck = 0;
    skipIntCheck = 0;
    driveOneAsked = 0;
    targetDrive = 0;
    targetDriveName = Text();
}
