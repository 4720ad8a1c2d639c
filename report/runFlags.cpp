#include "report/runFlags.h"

uint8_t abortRequested;
uint8_t pauseDisabled;
uint8_t reportToFile;
uint8_t skipMotherboardCheck;
uint8_t skipIntCheck;
uint8_t driveOneAsked;
uint8_t targetDrive;
Text targetDriveName;
