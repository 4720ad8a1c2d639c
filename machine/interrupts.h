// The numbers of the BIOS and DOS services, named once: the interrupts,
// the INT 13h fixed disk functions and statuses, and the INT 10h, INT 1Ah
// and INT 21h functions that the probe calls and its providers answer.
// Plain enums, as both compilers take them; each value fits a byte.
#ifndef HDCPROBE_MACHINE_INTERRUPTS_H
#define HDCPROBE_MACHINE_INTERRUPTS_H

enum ServiceInterrupt {
    intVideo = 0x10,
    intDisk = 0x13,  // the fixed disk: the controller's ROM takes it over
    intTimeOfDay = 0x1A,
    intDosExit = 0x20,
    intDos = 0x21
};

// INT 13h functions (AH on entry), those of the fixed disk BIOS that the
// probe calls.
enum DiskFunction {
    diskReset = 0x00,
    diskRead = 0x02,           // AL sectors from CH/CL/DH to ES:BX
    diskSetParameters = 0x09,  // the drive's geometry to the controller
    diskSeek = 0x0C,
    diskTestReady = 0x10,
    diskRecalibrate = 0x11,
    diskRamDiagnostic = 0x12,
    diskControllerDiagnostic = 0x14
};

// INT 13h statuses (AH on return; carry set for all but diskOk), as a
// fixed disk BIOS gives them. 03h, 06h and 0Ch are the diskette BIOS's.
enum DiskStatus {
    diskOk = 0x00,
    // The command and its parameters.
    diskBadCommand = 0x01,
    diskAddressMarkNotFound = 0x02,
    diskSectorNotFound = 0x04,
    diskResetFailed = 0x05,
    diskParametersFailed = 0x07,
    diskDmaOverrun = 0x08,
    diskDmaBoundary = 0x09,  // the transfer would cross a 64 KB page
    diskBadSector = 0x0A,
    diskBadTrack = 0x0B,
    // The data.
    diskUncorrectable = 0x10,
    diskEccCorrected = 0x11,  // the data were read, and corrected
    // The controller and the drive.
    diskControllerFailed = 0x20,
    diskSeekFailed = 0x40,
    diskTimeOut = 0x80,  // no drive answered
    diskUndefinedError = 0xBB,
    diskWriteFault = 0xCC,
    diskSenseFailed = 0xFF
};

// INT 10h functions (AH) of a CGA's BIOS.
enum VideoFunction {
    videoCursorShape = 0x01,
    videoSetCursor = 0x02,
    videoGetCursor = 0x03,
    videoScrollUp = 0x06,
    videoReadCell = 0x08,
    videoWriteCells = 0x09,  // a character and attribute, CX times, the cursor stays
    videoTeletype = 0x0E,
    videoGetMode = 0x0F,
    videoEgaInformation = 0x12,  // EGA and VGA only
    videoDisplayCombination = 0x1A
};

// INT 1Ah functions (AH).
enum TimeOfDayFunction { timeReadTicks = 0x00 };

// INT 21h functions (AH).
enum DosFunction {
    dosTerminate = 0x00,
    dosDisplayChar = 0x02,
    dosRawInput = 0x07,       // a key, without echo or Ctrl-C check
    dosKeyInput = 0x08,       // a key, without echo
    dosDisplayString = 0x09,  // up to a '$'
    dosInputStatus = 0x0B,
    dosCurrentDrive = 0x19,
    dosSetVector = 0x25,
    dosGetDate = 0x2A,
    dosGetTime = 0x2C,
    dosGetVersion = 0x30,
    dosGetVector = 0x35,
    dosCreateFile = 0x3C,
    dosOpenFile = 0x3D,
    dosCloseFile = 0x3E,
    dosReadFile = 0x3F,
    dosWriteFile = 0x40,        // CX 0: the file ends at the file pointer
    dosMoveFilePointer = 0x42,  // AL 00h: to CX:DX from the start
    dosIoctl = 0x44,            // AL 00h: device information, 01h: set it
    dosDuplicateHandle = 0x45,
    dosCurrentDirectory = 0x47,
    dosResizeBlock = 0x4A,
    dosExit = 0x4C,
    dosGetPsp = 0x51,
    dosGetPspAddress = 0x62,  // the same as 51h, documented from DOS 3.0
    dosCommitFile = 0x68
};

#endif
