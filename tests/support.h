// Helpers for driving the probe: in-process on a simulated PC, and the
// built program end to end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/machine_config.h"
#include "sim/pc.h"

namespace testing_support {

// The built-in default machine.
sim::MachineConfig defaultMachine();

// One in-process run of the probe on its own simulated PC: fast clock,
// report file kept in memory, no host input (key waits return at once
// unless keys are scripted).
struct ProbeRun {
    explicit ProbeRun(const sim::MachineConfig& config = defaultMachine());
    ~ProbeRun();

    // Runs the probe with these DOS switches; gives its exit code.
    int run(const std::vector<std::string>& switches = {"/NOPAUSE"});

    // Every screen line written so far, trailing blanks removed.
    std::vector<std::string> screenLines() const;
    // The report file created on this PC, for a section run on its own.
    void openReportFile();
    // The report file as written (empty when none was created), closed
    // first if still open.
    std::string reportFile();
    // The bytes that went to the host's output.
    const std::string& output() const { return output_; }

    sim::Pc pc;

private:
    std::string output_;
};

// The body of a section: the lines after its heading box up to the next
// section's heading (or the end), without the empty lines at its end.
std::vector<std::string> sectionBody(const std::vector<std::string>& lines, const std::string& title);

// Index of the first line equal to text, or -1.
int findLine(const std::vector<std::string>& lines, const std::string& text, int from = 0);
// The lines of a CRLF text (the report file), without their line ends.
std::vector<std::string> crlfLines(const std::string& text);
// The lines of a text ended by line feeds, without them.
std::vector<std::string> splitLines(const std::string& text);
// The first line of each block of a text whose blocks an empty line
// parts, as --identify's are.
std::vector<std::string> blockHeads(const std::string& text);

// Result of running the built program.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
    std::string reportFile;  // HDCPROBE.TXT of the run's directory, if any
    bool reportFileExists = false;
};

// Runs the built hdcprobe with these arguments in a fresh directory, with
// the given standard input (none: /dev/null). inChild runs in the child
// just before the program starts, its streams and directory set up.
ProgramResult runProgram(const std::vector<std::string>& args, const std::string& input = "",
                         const std::string& workDir = "", const std::function<void()>& inChild = {});

// A fresh empty directory under the system's temporary directory.
std::string makeTempDir();

// Writes bytes to a file.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A file's whole contents ("" when it cannot be read).
std::string readFile(const std::string& path);

// s as one word for sh -c, in single quotes.
std::string shellQuote(const std::string& s);

// For runProgram's inChild: bytes on a pipe at /dev/fd/3 with a writer, as
// bash's <(cat rom.bin) gives them.
void onAPipe(const std::vector<uint8_t>& bytes);

// A ZIP member as the archive holds it: its bytes already compressed by
// method, with the size, CRC-32 and flags its headers declare.
struct RawMember {
    std::string name;
    std::vector<uint8_t> data;
    uint16_t method;
    size_t size;
    uint32_t crc;
    uint16_t flags = 0;
};

// A ZIP archive of the members as given: each local header and its data,
// the central directory, its end.
std::vector<uint8_t> zipOf(const std::vector<RawMember>& members);

}  // namespace testing_support
