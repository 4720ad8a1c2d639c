/*
 * Loads the DOS program once at start-up, then compares its emulated run with the native probe's
 * for each libFuzzer input.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"

namespace {
sim::DosProgram program;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* env = std::getenv("HDCPROBE_DOS_EXE");
    // An environment variable set but empty counts as unset.
    std::string path = env && *env ? env : HDCPROBE_DOS_EXE;
    std::string error;
    auto loaded = sim::loadDosProgram(path, error);
    if (!loaded) {
        std::fprintf(stderr, "fuzz_dos_probe: %s (scripts/dos.sh builds it)\n", error.c_str());
        std::exit(1);
    }
    program = *loaded;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::dosProbeTarget(program, data, size);
    return 0;
}
