// The report file's rule (report/reportFile.cpp) over the simulated PC's
// file: what lies on the disk after each step.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "report/reportFile.h"
#include "sim/pc.h"
#include "tests/support.h"

namespace {

struct OnDisk {
    OnDisk() : pc(sim::MachineConfig()) {
        pc.report.setDirectory(dir);
        pc.setFatalHandler([](const std::string& message) { throw std::runtime_error(message); });
        sim::install(&pc);
    }
    ~OnDisk() { sim::install(nullptr); }
    std::string bytes() const { return testing_support::readFile(dir + "/HDCPROBE.TXT"); }
    // N bytes of C to the report, and to what it should hold.
    void add(char c, size_t n) {
        for (size_t done = 0; done < n; done += 200) {
            Text piece;
            for (size_t i = done; i < n && i < done + 200; ++i) piece.append(c);
            all.append(piece.chars, static_cast<size_t>(piece.length));
            reportFileWrite(piece);
        }
    }
    std::string dir = testing_support::makeTempDir();
    sim::Pc pc;
    std::string all;
};

// The report goes to the file in whole sectors from the start of the one
// where it ends; a commit pads the last sector with 1Ah, the next write
// goes over the padding, and the close cuts it away.
TEST(ReportFile, WholeSectorsPaddedAtEachCommitAndCutAtTheClose) {
    OnDisk d;
    reportFileCreate();
    d.add('a', 700);
    EXPECT_EQ(d.bytes(), "");
    reportFileCommit();
    EXPECT_EQ(d.bytes(), d.all + std::string(324, '\x1A'));
    d.add('b', 100);
    reportFileCommit();
    EXPECT_EQ(d.bytes(), d.all + std::string(224, '\x1A'));
    // Past what is held, the whole sectors go out; the rest waits.
    d.add('c', 2000);
    EXPECT_EQ(d.bytes(), d.all.substr(0, 2048));
    reportFileCommit();
    d.add('d', 10);
    reportFileClose();
    EXPECT_EQ(d.bytes(), d.all);
    EXPECT_EQ(d.pc.report.commits(), (std::vector<size_t>{1024, 1024, 3072}));
    EXPECT_FALSE(d.pc.report.isOpen());
}

// A disk too full for a write takes what fits; the rest goes in pieces of
// a sector until one falls short. The file keeps the report's own bytes
// that landed, no padding, and the run ends naming the full disk.
TEST(ReportFile, AFullDiskKeepsWhatFitsOfTheReportAndEndsTheRun) {
    for (size_t space : {300, 1000, 1024, 2100}) {
        SCOPED_TRACE(space);
        OnDisk d;
        d.pc.report.setSpace(space);
        reportFileCreate();
        std::string failure;
        try {
            d.add('a', 700);
            reportFileCommit();
            d.add('b', 3000);
            reportFileClose();
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, "cannot write " + d.dir + "/HDCPROBE.TXT: No space left on device");
        EXPECT_EQ(d.bytes(), d.all.substr(0, space));
        EXPECT_FALSE(d.pc.report.isOpen());
    }
}

}  // namespace
