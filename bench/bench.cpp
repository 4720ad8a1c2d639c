// Benchmarks: the CRC-32 routine through the machine services against a
// plain table loop and zlib; a whole run of the program against starting a
// trivial process; the same run of HDCPROBE.EXE on the emulated processor,
// and what it would cost a 4.77 MHz 8088; identifying many ROM images.
// Ratios and targets are printed at the end.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "emulator/dosprogram.h"
#include "emulator/emulator.h"
#include "identify/identify.h"
#include "measure/crc32.h"
#include "profiles/machines.h"
#include "sim/pc.h"
#include "sim/standin.h"

extern char** environ;

namespace {

std::vector<uint8_t> randomBlock(size_t n) {
    std::mt19937 rng(42);
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// The probe's CRC-32 over a block mapped at 2000:0000 of the simulated PC.
void crcMachineServices(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    sim::MachineConfig config;
    sim::Pc pc(config);
    auto block = randomBlock(n);
    for (size_t i = 0; i < n; ++i) pc.memory.write(0x20000 + i, block[i]);
    sim::install(&pc);
    for (auto _ : state) benchmark::DoNotOptimize(getCrc32longInt(0x2000, static_cast<int32_t>(n)));
    sim::install(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The same table and loop over a plain byte array.
void crcPlainLoop(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    auto block = randomBlock(n);
    for (auto _ : state) {
        uint32_t crc = 0xFFFFFFFFu;
        const uint8_t* p = block.data();
        benchmark::DoNotOptimize(p);
        for (size_t i = 0; i < n; ++i) crc = crc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
        benchmark::DoNotOptimize(crc ^ 0xFFFFFFFFu);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void crcZlib(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    auto block = randomBlock(n);
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, block.data(), static_cast<uInt>(n)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

const std::vector<std::string> kWholeRun = {HDCPROBE_BINARY, "--fast", "/NOPAUSE"};

// HDCPROBE.EXE (scripts/dos.sh), or the one HDCPROBE_DOS_EXE names; empty
// when there is none.
std::string dosProgramPath() {
    const char* env = std::getenv("HDCPROBE_DOS_EXE");
    std::string path = env && *env ? env : HDCPROBE_DOS_EXE;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? path : "";
}

std::vector<std::string> dosWholeRunArgs() {
    return {HDCPROBE_BINARY, "--fast", "--dos-program", dosProgramPath(), "/NOPAUSE"};
}

// Instructions that the emulated processor carries out for a whole
// --fast /NOPAUSE run of the default machine. With the fast clock every
// look at the tick count finds the next tick, so the waits add only a
// handful of instructions each: the count is the computing part.
uint64_t dosRunInstructions() {
    std::string error;
    auto program = sim::loadDosProgram(dosProgramPath(), error);
    if (!program) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    sim::Pc pc(*sim::builtinMachine(sim::kDefaultMachine));
    std::string screen, standardError;
    pc.clock.setFast(true);
    pc.report.keepInMemory();
    pc.console.setOutputString(&screen);
    sim::EmulatorOptions options;
    options.standardError = &standardError;
    auto result = sim::runDosProgram(pc, *program, *sim::dosCommandTail({"/NOPAUSE"}), options);
    if (!result.stopReason.empty() || result.exitCode != 0) {
        std::fprintf(stderr, "HDCPROBE.EXE did not end well: %s\n", result.stopReason.c_str());
        std::exit(1);
    }
    return result.instructions;
}

// An 8088 fetches code and data over an 8-bit bus, 4 clocks a byte, and
// its 4-byte queue runs dry in compiled code: an instruction with its
// operands moves 3 to 4 bytes on average, so it takes about 15 clocks
// (the 0.3 MIPS usually quoted for the 4.77 MHz PC).
constexpr double kClocksPerInstruction = 15.0;
constexpr double kClockHz = 4772727.0;

std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the program with /dev/null as standard input and output and
// waits for it to end.
void runProcess(const std::vector<std::string>& args) {
    auto argv = argvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end with status 0\n", argv[0]);
        std::exit(1);
    }
}

// The program's own peak resident memory in KB, or -1 when it cannot be
// read. The rusage of a child counts the memory of the process it was
// forked from as well, so the child is stopped at its exit instead and
// its high-water mark read from /proc while its memory is still there.
long peakResidentKb(const std::vector<std::string>& args) {
    auto argv = argvOf(args);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    long kb = -1;
    int status = 0;
    waitpid(pid, &status, 0);  // stopped at the exec
    if (WIFSTOPPED(status)) {
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        waitpid(pid, &status, 0);
        if (WIFSTOPPED(status) && (status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("VmHWM:", 0) == 0) kb = std::strtol(line.c_str() + 6, nullptr, 10);
        }
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
    while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
    return kb;
}

void wholeRun(benchmark::State& state) {
    for (auto _ : state) runProcess(kWholeRun);
}

void dosWholeRun(benchmark::State& state) {
    auto args = dosWholeRunArgs();
    for (auto _ : state) runProcess(args);
}

void trivialProcess(benchmark::State& state) {
    for (auto _ : state) runProcess({"/bin/true"});
}

// --identify over 1,000 stand-in option ROMs of the catalogue's kind.
void identifyImages(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> images;
    std::mt19937 rng(1);
    for (int i = 0; i < 1000; ++i) {
        sim::OptionRomStandIn params;
        params.sizeByte = 0x10;
        params.crc = static_cast<uint32_t>(rng());
        images.push_back(sim::makeOptionRomStandIn(params));
    }
    for (auto _ : state) {
        for (const auto& img : images) benchmark::DoNotOptimize(app::identifyImage("rom.bin", img));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * images.size()));
}

BENCHMARK(crcMachineServices)->Arg(8192)->Arg(65536);
BENCHMARK(crcPlainLoop)->Arg(8192)->Arg(65536);
BENCHMARK(crcZlib)->Arg(8192)->Arg(65536);
BENCHMARK(wholeRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(trivialProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(identifyImages)->Unit(benchmark::kMillisecond);

// Keeps every result's time per iteration, by name.
class Collector : public benchmark::ConsoleReporter {
public:
    explicit Collector(bool colour) : ConsoleReporter(colour ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// One figure as the bench prints it: what it measures, the figure, and
// its target with the verdict (in colour on a terminal), or none.
struct Figures {
    bool colour = false;
    bool missed = false;

    void show(const std::string& what, const std::string& figure, const std::string& target = "", bool met = true) {
        std::printf("  %-62s %s", what.c_str(), figure.c_str());
        if (!target.empty()) {
            const char* verdict = met ? "met" : "MISSED";
            if (colour)
                std::printf("   (target %s: \x1b[%sm%s\x1b[0m)", target.c_str(), met ? "32" : "31", verdict);
            else
                std::printf("   (target %s: %s)", target.c_str(), verdict);
            if (!met) missed = true;
        }
        std::printf("\n");
    }
};

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

// Exit status: 0 when it has measured; with --check (taken out before
// Google Benchmark sees the arguments), 1 when a target is missed.
int main(int argc, char** argv) {
    bool check = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--check")
            check = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    bool haveDosProgram = !dosProgramPath().empty();
    if (haveDosProgram)
        benchmark::RegisterBenchmark("dosWholeRun", dosWholeRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    // Colours only on a terminal that shows them, as every script's.
    Figures f;
    const char* term = std::getenv("TERM");
    const char* noColour = std::getenv("NO_COLOR");
    f.colour = isatty(1) == 1 && term != nullptr && *term != 0 && std::string(term) != "dumb"
               && (noColour == nullptr || *noColour == 0);
    Collector collector(f.colour);
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& t = collector.times;
    // 0 when either was not run (a --benchmark_filter left it out).
    auto ratio = [&](const std::string& a, const std::string& b) {
        return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0;
    };
    std::printf("\nThe host program (lower is better):\n");
    for (const char* n : {"8192", "65536"}) {
        double plain = ratio(std::string("crcMachineServices/") + n, std::string("crcPlainLoop/") + n);
        double zl = ratio(std::string("crcMachineServices/") + n, std::string("crcZlib/") + n);
        if (plain == 0) continue;
        f.show(std::string("CRC-32 of ") + n + " bytes, machine services against a plain loop", printed("%.2f x", plain),
               "at most 1.5 x", plain <= 1.5);
        f.show(std::string("  the same against zlib's crc32"), printed("%.1f x", zl));
    }
    double run = ratio("wholeRun/min_time:2.000", "trivialProcess/min_time:2.000");
    if (run != 0) {
        f.show("whole --fast /NOPAUSE run against starting /bin/true", printed("%.2f x", run), "at most 3 x", run <= 3);
        long peakKb = peakResidentKb(kWholeRun);
        if (peakKb < 0)
            f.show("peak resident memory of that run", "cannot be read here (needs ptrace)");
        else
            f.show("peak resident memory of that run", printed("%.1f MB", peakKb / 1024.0), "below 8 MB", peakKb < 8 * 1024);
    }
    double dosRun = ratio("dosWholeRun/min_time:2.000", "wholeRun/min_time:2.000");
    if (!haveDosProgram) {
        f.show("HDCPROBE.EXE on the emulated 8088", "no DOS build (scripts/dos.sh): not measured");
    } else if (dosRun != 0) {
        uint64_t instructions = dosRunInstructions();
        f.show("HDCPROBE.EXE, whole --fast /NOPAUSE run: 8088 instructions",
               printed("%.0f", static_cast<double>(instructions)));
        f.show("  at 15 clocks each on a 4.77 MHz 8088 (a rough guide)",
               printed("%.2f s", static_cast<double>(instructions) * kClocksPerInstruction / kClockHz));
        f.show("  the same run emulated (libx86emu's speed), against native", printed("%.1f x", dosRun));
    }
    if (t.count("identifyImages")) f.show("--identify of 1,000 stand-in images", printed("%.1f ms", t["identifyImages"]));
    return check && f.missed ? 1 : 0;
}
