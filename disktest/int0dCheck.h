// Report section 4: where interrupt 0Dh (IRQ 5) points.
#ifndef HDCPROBE_DISKTEST_INT0DCHECK_H
#define HDCPROBE_DISKTEST_INT0DCHECK_H

void checkInt0D();

#endif
