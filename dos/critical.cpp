// The DOS provider's critical-error handler (INT 24h), for the report
// file's calls.
#include <stdlib.h>

#include "dos/provider.h"

volatile uint8_t criticalError;

namespace {

// Its answer: Fail (3) from DOS 3.1 on. DOS 2 and 3.0 know only Ignore,
// Retry and Abort; Ignore neither asks nor ends the run, and the call
// during which the error came then fails as Fail would have made it.
uint8_t criticalAnswer;
typedef void(__interrupt __far* InterruptHandler)();
InterruptHandler previousCriticalHandler;
uint8_t criticalHandlerInstalled;

// Never DOS's "Abort, Retry, Ignore?": the run ends with its own one-line
// report instead.
void __interrupt __far onCriticalError(union INTPACK r) {
    if (criticalError == 0) criticalError = static_cast<uint8_t>((r.w.di & 0xFF) + 1);
    r.h.al = criticalAnswer;
}

}  // namespace

void installCriticalHandler() {
    if (criticalHandlerInstalled) return;
    criticalAnswer = _osmajor > 3 || (_osmajor == 3 && _osminor >= 10) ? 3 : 0;
    previousCriticalHandler = _dos_getvect(0x24);
    _dos_setvect(0x24, (InterruptHandler)onCriticalError);
    criticalHandlerInstalled = 1;
}

void criticalHandlerFinish() {
    if (criticalHandlerInstalled) {
        _dos_setvect(0x24, previousCriticalHandler);
        criticalHandlerInstalled = 0;
    }
}
