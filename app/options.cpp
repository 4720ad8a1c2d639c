#include "app/options.h"

#include <getopt.h>

#include <cstring>

namespace app {

namespace {

enum OptionId {
    optMachine = 1000,
    optBios,
    optOptionRom,
    optCpu,
    optInt0d,
    optFast,
    optClock,
    optColor,
    optListMachines,
    optHelp,
    optVersion,
};

const struct option kLongOptions[] = {
    {"machine", required_argument, nullptr, optMachine},
    {"bios", required_argument, nullptr, optBios},
    {"option-rom", required_argument, nullptr, optOptionRom},
    {"cpu", required_argument, nullptr, optCpu},
    {"int0d", required_argument, nullptr, optInt0d},
    {"fast", no_argument, nullptr, optFast},
    {"clock", required_argument, nullptr, optClock},
    {"color", required_argument, nullptr, optColor},
    {"list-machines", no_argument, nullptr, optListMachines},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<uint16_t> parseHexWord(const std::string& s) {
    if (s.empty() || s.size() > 4) return std::nullopt;
    for (char c : s)
        if (!isHex(c)) return std::nullopt;
    return static_cast<uint16_t>(std::stoul(s, nullptr, 16));
}

}  // namespace

std::optional<SegOff> parseSegOff(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto seg = parseHexWord(text.substr(0, colon));
    auto off = parseHexWord(text.substr(colon + 1));
    if (!seg || !off) return std::nullopt;
    return SegOff{*seg, *off};
}

bool parseOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    opterr = 0;
    optind = 0;  // a fresh scan, also when called more than once
    int longIndex = 0;
    for (;;) {
        // Options end at "--" or at the first word that is not a long
        // option: that word and all after it are the DOS switches, even
        // when they begin with "-" or "/".
        int next = optind == 0 ? 1 : optind;
        if (next < argc && std::strncmp(argv[next], "--", 2) != 0) break;
        int c = getopt_long(argc, argv, "+:", kLongOptions, &longIndex);
        if (c == -1) break;
        const std::string value = optarg ? optarg : "";
        switch (c) {
            case optMachine:
                options.machine = value;
                break;
            case optBios:
                options.biosFile = value;
                break;
            case optOptionRom:
                options.optionRomFile = value;
                break;
            case optCpu: {
                auto cpu = sim::parseCpuFamily(value);
                if (!cpu) {
                    error = "--cpu '" + value + "': not a processor family (8088, 8086, v20, v30, 80186, 80188, "
                            "80286, 80386, 80486)";
                    return false;
                }
                options.cpu = cpu;
                break;
            }
            case optInt0d: {
                auto v = parseSegOff(value);
                if (!v) {
                    error = "--int0d '" + value + "': not a hex SEG:OFF such as C800:0760";
                    return false;
                }
                options.int0d = v;
                break;
            }
            case optFast:
                options.fast = true;
                break;
            case optClock: {
                auto d = sim::parseDateTime(value);
                if (!d) {
                    error = "--clock '" + value + "': not a date and time \"YYYY-MM-DD HH:MM:SS\" (from 1980 on)";
                    return false;
                }
                options.clock = d;
                break;
            }
            case optColor:
                if (value == "auto")
                    options.color = sim::ColorMode::automatic;
                else if (value == "always")
                    options.color = sim::ColorMode::always;
                else if (value == "never")
                    options.color = sim::ColorMode::never;
                else {
                    error = "--color '" + value + "': use auto, always or never";
                    return false;
                }
                break;
            case optListMachines:
                options.listMachines = true;
                break;
            case optHelp:
                options.help = true;
                break;
            case optVersion:
                options.version = true;
                break;
            case ':':
                error = std::string(argv[optind - 1]) + ": needs a value";
                return false;
            default:
                error = std::string(argv[optind - 1]) + ": unknown option (see --help)";
                return false;
        }
    }
    for (int i = optind == 0 ? 1 : optind; i < argc; ++i) options.dosSwitches.push_back(argv[i]);
    return true;
}

std::string usageText() {
    return "Usage: hdcprobe [OPTIONS] [--] [DOS-SWITCHES...]\n"
           "\n"
           "Runs the hard disk controller probe on a simulated IBM PC/XT-class machine.\n"
           "Everything from the first word that does not begin with \"--\" (or after \"--\")\n"
           "is the probe's own DOS command line, e.g. /FILE /NOPAUSE /NOMBCHECK\n"
           "/NOINTCHECK /HD1 or /? for its switch list.\n"
           "\n"
           "Machine:\n"
           "  --machine NAME        built-in machine (default ibm5160; see --list-machines)\n"
           "  --bios FILE           motherboard BIOS image, mapped to end at FFFFFh (up to 64 KB)\n"
           "  --option-rom FILE     option ROM image mapped at C8000h (up to EFFFFh), or 'none'\n"
           "  --cpu FAMILY          8088, 8086, v20, v30, 80186, 80188, 80286, 80386, 80486\n"
           "  --int0d SEG:OFF       interrupt 0Dh vector, hex (e.g. C800:0760)\n"
           "\n"
           "Run:\n"
           "  --fast                delays advance a virtual clock instead of waiting\n"
           "  --clock \"YYYY-MM-DD HH:MM:SS\"  start of the machine's clock (default: now)\n"
           "  --color auto|always|never       colours on the terminal (default auto)\n"
           "\n"
           "  --list-machines       list the built-in machines\n"
           "  --help                this text\n"
           "  --version             program version\n"
           "\n"
           "Exit status: 0 for every run of the probe, 1 when the report file or the\n"
           "screen cannot be written, 2 for a bad option, value or image file.\n";
}

}  // namespace app
