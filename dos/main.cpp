// HDCPROBE.EXE: the probe on the PC it runs on.
#include "dos/dos.h"
#include "run/driver.h"

int main() {
    int status = probeMain();
    dosFinish();
    return status;
}
