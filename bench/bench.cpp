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
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool haveDosProgram = !dosProgramPath().empty();
    if (haveDosProgram)
        benchmark::RegisterBenchmark("dosWholeRun", dosWholeRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& t = collector.times;
    // 0 when either was not run (a --benchmark_filter left it out).
    auto ratio = [&](const std::string& a, const std::string& b) {
        return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0;
    };
    std::printf("\nRatios (lower is better):\n");
    bool ok = true;
    for (const char* n : {"8192", "65536"}) {
        double plain = ratio(std::string("crcMachineServices/") + n, std::string("crcPlainLoop/") + n);
        double zl = ratio(std::string("crcMachineServices/") + n, std::string("crcZlib/") + n);
        if (plain == 0) continue;
        std::printf("  CRC-32 of %5s bytes through the machine services: %.2f x the plain table loop (target 1.5), "
                    "%.2f x zlib\n",
                    n, plain, zl);
        if (plain > 1.5) ok = false;
    }
    double run = ratio("wholeRun/min_time:2.000", "trivialProcess/min_time:2.000");
    if (run != 0) {
        std::printf("  whole --fast /NOPAUSE run: %.2f x starting /bin/true (target 3)\n", run);
        if (run > 3) ok = false;
        long peakKb = peakResidentKb(kWholeRun);
        if (peakKb < 0) {
            std::printf("  peak resident memory of the run: cannot be read here (needs ptrace)\n");
        } else {
            std::printf("  peak resident memory of the run: %.1f MB (target below 8); /bin/true: %.1f MB\n",
                        peakKb / 1024.0, peakResidentKb({"/bin/true"}) / 1024.0);
            if (peakKb >= 8 * 1024) ok = false;
        }
    }
    double dosRun = ratio("dosWholeRun/min_time:2.000", "wholeRun/min_time:2.000");
    if (!haveDosProgram) {
        std::printf("  HDCPROBE.EXE on the emulated processor: no DOS build (scripts/dos.sh), not measured\n");
    } else if (dosRun != 0) {
        uint64_t instructions = dosRunInstructions();
        double seconds = static_cast<double>(instructions) * kClocksPerInstruction / kClockHz;
        std::printf("  HDCPROBE.EXE, whole --fast /NOPAUSE run: %llu instructions; on a 4.77 MHz 8088 at %.0f clocks\n"
                    "    an instruction that is %.2f s (target 1)\n",
                    static_cast<unsigned long long>(instructions), kClocksPerInstruction, seconds);
        std::printf("  the same run emulated: %.1f x the native run (target 20)\n", dosRun);
        if (seconds > 1.0 || dosRun > 20) ok = false;
    }
    if (t.count("identifyImages"))
        std::printf("  --identify of 1,000 stand-in images: %.1f ms\n", t["identifyImages"]);
    std::printf("%s\n", ok ? "All targets met." : "Some targets missed.");
    return ok ? 0 : 1;
}
