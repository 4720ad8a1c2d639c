/*
 * Runs the probe for the tests in two ways and takes its output apart. ProbeRun calls probeMain
 * within the test's process, on a simulated PC whose clock, report and console stay in memory;
 * runProgram starts the built program as a child, with its standard streams in files of a work
 * directory. The text helpers then find lines and sections in what either produced. The rest
 * prepares input: temporary directories, files, ZIP archives, quoted shell words and a pipe on
 * descriptor 3.
 */
#include "tests/support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "profiles/machines.h"
#include "report/reportFile.h"
#include "run/driver.h"

namespace testing_support {

// The name must be that of a built-in machine, as the result is used without a check.
sim::MachineConfig defaultMachine() { return *sim::builtinMachine(sim::kDefaultMachine); }

// Sets up the PC but doesn't install it; run and the report methods do that. A fatal stop becomes
// an exception the test can catch.
ProbeRun::ProbeRun(const sim::MachineConfig& config) : pc(config) {
    pc.clock.setFast(true);
    pc.report.keepInMemory();
    pc.console.setOutputString(&output_);
    pc.setFatalHandler([](const std::string& message) { throw std::runtime_error(message); });
}

// Runs before the member pc is destroyed, so the services never point at a dead machine.
ProbeRun::~ProbeRun() { sim::install(nullptr); }

// Installs on each call, as another ProbeRun may have been installed since.
int ProbeRun::run(const std::vector<std::string>& switches) {
    pc.setDosSwitches(switches);
    sim::install(&pc);
    return probeMain();
}

std::vector<std::string> ProbeRun::screenLines() const { return pc.console.screen().transcript(); }

void ProbeRun::openReportFile() {
    sim::install(&pc);
    reportFileCreate();
}

// Closes an open report first, because the close cuts away the padding of the last sector. Calling
// this therefore ends the report.
std::string ProbeRun::reportFile() {
    if (pc.report.isOpen()) {
        sim::install(&pc);
        reportFileClose();
    }
    return pc.report.contents();
}

// Whole lines only, no partial match. A start past the end gives -1, and so does a negative one,
// which turns into a huge index.
int findLine(const std::vector<std::string>& lines, const std::string& text, int from) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
        if (lines[i] == text) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> sectionBody(const std::vector<std::string>& lines, const std::string& title) {
    static const std::string border = "+--------------------------------------------------+";
    int at = findLine(lines, title);
    if (at < 0) return {};
    std::vector<std::string> body;
    // Skips the title and the line under it, then takes lines up to the next border or the end.
    // Blank lines at the end are dropped, so a missing section and an empty one both give {}.
    for (size_t i = static_cast<size_t>(at) + 2; i < lines.size() && lines[i] != border; ++i) body.push_back(lines[i]);
    while (!body.empty() && body.back().empty()) body.pop_back();
    return body;
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only CR LF ends a line; a lone LF stays in the text. "a\r\nb" gives a and b, and "a\r\n"
    // gives just a.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> blockHeads(const std::string& text) {
    std::vector<std::string> found;
    bool next = true;
    for (const std::string& line : splitLines(text)) {
        if (next) found.push_back(line);
        // The first line and each line after an empty one are heads: "a\n\nb" gives a and b. A
        // second empty line in a row is itself taken as a head.
        next = line.empty();
    }
    return found;
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hdcprobe-test-XXXXXX";
    // mkdtemp writes the name over the X's, so it needs a buffer of its own with a closing zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return buf.data();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ProgramResult runProgram(const std::vector<std::string>& args, const std::string& input, const std::string& workDir,
                         const std::function<void()>& inChild) {
    // A given workDir must be absolute, because the child opens these paths after changing into
    // it.
    std::string dir = workDir.empty() ? makeTempDir() : workDir;
    std::string inPath = dir + "/.stdin", outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    {
        // The inner block closes the file, so the input is on disk before the fork.
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Comes after the redirection and before execv, so descriptors set up here, as onAPipe
        // does, reach the program.
        if (inChild) inChild();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(HDCPROBE_BINARY));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(HDCPROBE_BINARY, argv.data());
        // _exit, so the child doesn't run the test program's exit handlers or flush its copied
        // buffers.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ProgramResult r;
    // As a shell reports it: killed by signal 9 gives 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    // Only a regular file is read back: a test may put a device there.
    struct stat st {};
    // lstat doesn't follow a link, so even a dangling one counts as existing.
    r.reportFileExists = lstat((dir + "/HDCPROBE.TXT").c_str(), &st) == 0;
    if (r.reportFileExists && S_ISREG(st.st_mode)) r.reportFile = readFile(dir + "/HDCPROBE.TXT");
    return r;
}

// Low byte first, so put32 of 04034B50h gives 50 4B 03 04.
static void put16(std::vector<uint8_t>& out, size_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

static void put32(std::vector<uint8_t>& out, size_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16 & 0xFFFF);
}

// A ZIP archive of the members as given: each local header and its data,
// the central directory, its end.
std::vector<uint8_t> zipOf(const std::vector<RawMember>& members) {
    std::vector<uint8_t> out, central;
    for (const RawMember& m : members) {
        // Taken before the local header goes in, since the central record has to point at its
        // start.
        const size_t offset = out.size();
        for (std::vector<uint8_t>* header : {&out, &central}) {
            const bool local = header == &out;
            put32(*header, local ? 0x04034B50 : 0x02014B50);
            if (!local) put16(*header, 20);  // made by
            put16(*header, 20);              // needed
            put16(*header, m.flags);
            put16(*header, m.method);
            put32(*header, 0x00210000);  // 1 January 1980
            // CRC and unpacked size are written as given, not computed, so a test can make an
            // archive that contradicts its data.
            put32(*header, m.crc);
            put32(*header, m.data.size());
            put32(*header, m.size);
            put16(*header, m.name.size());
            put16(*header, 0);  // no extra field
            if (!local) {
                put16(*header, 0);  // no comment
                put16(*header, 0);  // disk
                put16(*header, 0);  // internal attributes
                put32(*header, 0);  // external attributes
                put32(*header, offset);
            }
            header->insert(header->end(), m.name.begin(), m.name.end());
        }
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    // Where the central directory starts; it must be noted before the directory is added.
    const size_t at = out.size();
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, members.size());
    put16(out, members.size());
    put32(out, central.size());
    put32(out, at);
    put16(out, 0);
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    // Closes the quotes, adds an escaped one and opens them again: a'b becomes 'a'\''b'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void onAPipe(const std::vector<uint8_t>& bytes) {
    int fds[2];
    if (pipe(fds) != 0) _exit(126);
    // A process of its own does the writing: a pipe holds only so much, and the reader hasn't
    // started yet.
    if (fork() == 0) {
        close(fds[0]);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) _exit(1);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    // While this end stays open here, the reader never sees the end of the input.
    close(fds[1]);
    dup2(fds[0], 3);
    close(fds[0]);
}

}  // namespace testing_support
