// Report section 5: ten BIOS disk service calls on the drive under test.
#ifndef HDCPROBE_DISKTEST_INT13CHECK_H
#define HDCPROBE_DISKTEST_INT13CHECK_H

void checkInt13();

#endif
