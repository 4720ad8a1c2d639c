// Every input the fuzzers ever kept runs again here, in every test run.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "tests/support.h"

using testing_support::readFile;

namespace {

// Runs the files kept under fuzz/corpus through the fuzz targets again. inputs() lists a folder,
// and each listed file is read whole into a string whose bytes go to the target. One test picks
// the target by the folder's name; the other loads the DOS program once and uses that one loaded
// program for the probe's whole folder.
std::vector<std::string> inputs(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

TEST(FuzzRegression, KeptInputsRunCleanly) {
    for (const char* target : {"profile", "probe", "identify", "archive"}) {
        auto files = inputs(std::string(HDCPROBE_SOURCE_DIR) + "/fuzz/corpus/" + target);
        // inputs() returns an empty list for a folder it cannot open, so without this check a
        // wrong path would pass with nothing run.
        EXPECT_FALSE(files.empty()) << target;
        for (const auto& f : files) {
            SCOPED_TRACE(f);
            std::string bytes = readFile(f);
            auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
            if (std::string(target) == "profile")
                fuzz::profileTarget(data, bytes.size());
            else if (std::string(target) == "probe")
                fuzz::probeTarget(data, bytes.size());
            else if (std::string(target) == "identify")
                fuzz::identifyTarget(data, bytes.size());
            else
                fuzz::archiveTarget(data, bytes.size());
        }
    }
}

// The probe's inputs again, for the DOS build against the native probe.
TEST(FuzzRegression, KeptProbeInputsGiveTheNativeReportFromTheDosBuild) {
    const char* env = std::getenv("HDCPROBE_DOS_EXE");
    // A variable set to an empty string counts as unset, and the path built in is taken.
    std::string path = env && *env ? env : HDCPROBE_DOS_EXE;
    std::string error;
    auto program = sim::loadDosProgram(path, error);
    if (!program) GTEST_SKIP() << "no DOS build: " << error << " (scripts/dos.sh builds it)";
    for (const auto& f : inputs(std::string(HDCPROBE_SOURCE_DIR) + "/fuzz/corpus/probe")) {
        SCOPED_TRACE(f);
        std::string bytes = readFile(f);
        fuzz::dosProbeTarget(*program, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

}  // namespace
