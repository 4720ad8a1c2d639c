// Every built-in machine's whole report, against the file kept beside the
// tests. HDCPROBE_UPDATE_GOLDEN=1 rewrites the kept files instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "profiles/machines.h"
#include "tests/support.h"

namespace {

std::string goldenPath(const std::string& machine) {
    return std::string(HDCPROBE_SOURCE_DIR) + "/tests/golden/" + machine + ".txt";
}

// The report file without its date line, which changes from run to run.
std::string withoutDate(const std::string& report) {
    std::string out;
    for (const auto& line : testing_support::crlfLines(report))
        if (line.rfind("*  Executed: ", 0) != 0) out += line + "\r\n";
    return out;
}

TEST(GoldenReports, EveryBuiltInMachine) {
    const bool update = std::getenv("HDCPROBE_UPDATE_GOLDEN") != nullptr;
    for (const auto& m : sim::builtinMachines()) {
        SCOPED_TRACE(m.name);
        auto r = testing_support::runProgram({"--fast", "--machine", m.name, "/FILE", "/NOPAUSE"});
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(r.reportFileExists);
        std::string actual = withoutDate(r.reportFile);
        if (update) {
            std::ofstream(goldenPath(m.name), std::ios::binary) << actual;
            continue;
        }
        std::ifstream in(goldenPath(m.name), std::ios::binary);
        ASSERT_TRUE(in) << "no golden report " << goldenPath(m.name);
        std::ostringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(actual, expected.str());
    }
}

}  // namespace
