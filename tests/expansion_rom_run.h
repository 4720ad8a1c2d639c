// Runs report section 3 alone on a simulated PC with a given option ROM,
// with the report file on and pausing off, and keeps what it left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "controller/expansionRom.h"
#include "report/runFlags.h"
#include "run/driver.h"
#include "sim/screen.h"
#include "sim/standin.h"
#include "tests/support.h"

namespace expansion_rom_test {

struct SectionResult {
    std::vector<std::string> report;      // report file lines, exact
    std::vector<std::string> screen;      // screen lines, trailing blanks removed
    std::vector<sim::Screen::Row> cells;  // the same lines with their colours
    std::string output;                   // bytes sent to the host terminal
    uint8_t aborted = 0;
    uint64_t memoryReads = 0;
    int keysTaken = 0;
};

inline std::string hex8(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

inline std::string byteSumHex(const std::vector<uint8_t>& image, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += image[i];
    return hex8(sum);
}

inline std::vector<uint8_t> standIn(const sim::OptionRomStandIn& params) {
    std::string error;
    auto image = sim::makeOptionRomStandIn(params, &error);
    EXPECT_FALSE(image.empty()) << error;
    return image;
}

inline std::vector<uint8_t> standIn(uint8_t sizeByte, uint32_t crc, bool zeroChecksum = true) {
    sim::OptionRomStandIn params;
    params.sizeByte = sizeByte;
    params.crc = crc;
    params.zeroChecksum = zeroChecksum;
    return standIn(params);
}

inline std::string rightTrimmed(std::string s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The section on a fresh PC. Every run also proves that the screen ends
// up with exactly the report's lines (each progress text cleared under
// its result) and that the report file holds no transient text.
inline SectionResult runSection(const std::vector<uint8_t>& image, bool pausing = false, const std::string& keys = "") {
    sim::MachineConfig config = testing_support::defaultMachine();
    config.optionRom = image;
    config.keys = keys;
    testing_support::ProbeRun r(config);
    sim::install(&r.pc);
    clearRunFlags();
    pauseDisabled = pausing ? 0 : 1;
    reportToFile = 1;
    r.openReportFile();
    uint64_t readsBefore = r.pc.memory.readCount();
    checkExpansionRom();

    SectionResult s;
    s.memoryReads = r.pc.memory.readCount() - readsBefore;
    std::string file = r.reportFile();
    s.report = testing_support::crlfLines(file);
    s.screen = r.screenLines();
    s.cells = r.pc.console.screen().transcriptRows();
    s.output = r.output();
    s.aborted = abortRequested;
    s.keysTaken = r.pc.keyboard.keysTaken();

    EXPECT_EQ(file.find("Calculating"), std::string::npos);
    EXPECT_EQ(file.find("Press a key"), std::string::npos);
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r') {
            EXPECT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << "lone CR at " << i;
        }
    }
    std::vector<std::string> expectedScreen;
    for (const auto& line : s.report) expectedScreen.push_back(rightTrimmed(line));
    expectedScreen.push_back("");  // the cursor's row after the last line
    EXPECT_EQ(s.screen, expectedScreen);
    return s;
}

inline const std::vector<std::string>& sectionHeader() {
    static const std::vector<std::string> h = {
        "+--------------------------------------------------+",
        "| Part 3 of 5 - ID the BIOS expansion ROM at C8000 |",
        "+--------------------------------------------------+",
        "Present ?              = Yes       (first two bytes are 55 AA)",
    };
    return h;
}

inline std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string kIndent(25, ' ');

}  // namespace expansion_rom_test
