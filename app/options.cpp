#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "run/switches.h"
#include "sim/hostio.h"
#include "sim/text.h"
#include "sim/memory.h"
#include "sim/pc.h"

namespace app {

namespace {

// The runs an option acts in; the modes of the program.
enum Runs : unsigned {
    probeRun = 1,     // the built-in probe's report on the simulated PC
    dosRun = 2,       // --dos-program
    identifyRun = 4,  // --identify
    pcRuns = probeRun | dosRun,
    everyRun = probeRun | dosRun | identifyRun,
    // Where it does nothing, nothing is said: it may well sit in a shell alias.
    quietElsewhere = 8,
};

// Stores an option's value; false for a value it cannot take. The message
// is then "--name 'value': " and the row's problem, or what take says.
using Take = bool (*)(const std::string& value, HostOptions& options, std::string& problem);

// One line or two of --help: what follows the option's name there, and the
// text beside it, '\n' between its lines.
struct HelpForm {
    const char* shown;
    const char* text;
};

// One option of the host: getopt, --help, the warnings about options that
// do nothing and, through --help, the man page's check all read this table.
struct HostOption {
    const char* name;  // the long name, without "--"
    char letter;       // the short form, or 0
    int hasArg;        // no_argument or required_argument
    unsigned runs;
    Take take;
    const char* problem;  // what is wrong with a value take refuses
    const char* group;    // --help's heading above it ("" for a blank line only)
    HelpForm forms[2];    // the second for an option with two forms of value
};

const char kMachineGroup[] = "Machine:";
const char kDiskGroup[] = "Disk (the target drive is 81h when the DOS switches hold /HD1, else 80h):";
const char kRunGroup[] = "Run:";
const char kProgramGroup[] = "";
const char kIdentifyGroup[] = "What is this ROM?";

template <auto field>
bool takeText(const std::string& value, HostOptions& options, std::string&) {
    options.*field = value;
    return true;
}

template <auto field>
bool takeFlag(const std::string&, HostOptions& options, std::string&) {
    options.*field = true;
    return true;
}

// Stores what parse makes of the value; false when it makes nothing of it.
template <auto field, auto parse>
bool takeParsed(const std::string& value, HostOptions& options, std::string&) {
    options.*field = parse(value);
    return (options.*field).has_value();
}

std::optional<uint64_t> parseInstructionCount(const std::string& value) {
    bool digits = !value.empty() && value.size() <= 18 && value.find_first_not_of("0123456789") == std::string::npos;
    uint64_t n = digits ? std::stoull(value) : 0;
    if (n == 0) return std::nullopt;
    return n;
}

bool takeDrive(const std::string& value, HostOptions& options, std::string&) {
    options.noDrive = value == "none";
    return options.noDrive;
}

bool takeFault(const std::string& value, HostOptions& options, std::string& problem) {
    auto f = parseFault(value);
    if (f && f->cylinder && !sim::faultTakesCylinder(f->function)) {
        problem = "a cylinder applies only to seeks (0C) and reads (02)";
        return false;
    }
    if (f) options.faults.push_back(*f);
    return f.has_value();
}

bool takeColor(const std::string& value, HostOptions& options, std::string&) {
    const struct {
        const char* word;
        sim::ColorMode mode;
    } modes[] = {{"auto", sim::ColorMode::automatic}, {"always", sim::ColorMode::always}, {"never", sim::ColorMode::never}};
    for (const auto& m : modes)
        if (value == m.word) {
            options.color = m.mode;
            return true;
        }
    return false;
}

bool takeFormat(const std::string& value, HostOptions& options, std::string&) {
    options.json = value == "json";
    return options.json || value == "text";
}

// clang-format off
const HostOption kOptions[] = {
    {"machine", 0, required_argument, pcRuns, takeText<&HostOptions::machine>, nullptr, kMachineGroup,
     {{"NAME|FILE", "built-in machine (default ibm5160; see --list-machines),\n"
                    "or a machine profile in TOML"}}},
    {"bios", 0, required_argument, pcRuns, takeText<&HostOptions::biosFile>, nullptr, kMachineGroup,
     {{"FILE", "motherboard BIOS image, mapped to end at FFFFFh\n"
               "(up to 128 KB: E0000h-FFFFFh)"}}},
    {"option-rom", 0, required_argument, pcRuns, takeText<&HostOptions::optionRomFile>, nullptr, kMachineGroup,
     {{"FILE|none", "option ROM image at C8000h (up to EFFFFh), or none"}}},
    {"cpu", 0, required_argument, pcRuns, takeParsed<&HostOptions::cpu, sim::parseCpuFamily>,
     "not a processor family (8088, 8086, v20, v30, 80186, 80188, 80286, 80386, 80486)", kMachineGroup,
     {{"FAMILY", "8088, 8086, v20, v30, 80186, 80188, 80286, 80386, 80486"}}},
    {"int0d", 0, required_argument, pcRuns, takeParsed<&HostOptions::int0d, parseSegOff>,
     "not a hex SEG:OFF such as C800:0760", kMachineGroup,
     {{"SEG:OFF", "interrupt 0Dh vector, hex (e.g. C800:0760)"}}},
    {"drive", 0, required_argument, pcRuns, takeDrive,
     "the only value is none (no drive at the target number)", kDiskGroup,
     {{"none", "no drive at the target number"}}},
    {"disk-image", 0, required_argument, pcRuns, takeText<&HostOptions::diskImage>, nullptr, kDiskGroup,
     {{"FILE", "raw image of the target drive, 512-byte sectors in\n"
               "cylinder, head, sector order; reads come from it"}}},
    {"geometry", 0, required_argument, pcRuns, takeParsed<&HostOptions::geometry, parseGeometry>,
     "not C,H,S in decimal with cylinders 1-1024, heads 1-16, sectors 1-63", kDiskGroup,
     {{"C,H,S", "target drive's cylinders (1-1024), heads (1-16) and\n"
                "sectors per track (1-63), in decimal"}}},
    {"fail", 0, required_argument, pcRuns, takeFault,
     "not FN=ST or FN@CYL=ST (FN and ST hex, ST not 00, CYL decimal 0-1023)", kDiskGroup,
     {{"FN=ST", "every call of function FN answers status ST (both hex),\n"
                "the resets between the tests too when FN is 00"},
      {"FN@CYL=ST", "only seeks (0C) or reads (02) at cylinder CYL (decimal)\n"
                    "answer ST; repeatable, the first that matches counts"}}},
    {"fast", 0, no_argument, pcRuns, takeFlag<&HostOptions::fast>, nullptr, kRunGroup,
     {{"", "delays advance a virtual clock instead of waiting"}}},
    {"clock", 0, required_argument, pcRuns, takeParsed<&HostOptions::clock, sim::parseDateTime>,
     "not a date and time \"YYYY-MM-DD HH:MM:SS\" (years 1980 to 2099)", kRunGroup,
     {{"\"YYYY-MM-DD HH:MM:SS\"", "start of the machine's clock (default: now)"}}},
    {"color", 0, required_argument, pcRuns | quietElsewhere, takeColor, "use auto, always or never", kRunGroup,
     {{"auto|always|never", "colours on the terminal (default auto)"}}},
    {"dos-program", 0, required_argument, dosRun, takeText<&HostOptions::dosProgram>, nullptr, kRunGroup,
     {{"FILE", "run this DOS .EXE or .COM (e.g. HDCPROBE.EXE) on an\n"
               "emulated processor of the machine's family instead\n"
               "of the built-in probe"}}},
    {"max-instructions", 0, required_argument, dosRun, takeParsed<&HostOptions::maxInstructions, parseInstructionCount>,
     "not a whole number from 1 to 999999999999999999", kRunGroup,
     {{"N", "stop a --dos-program run after N instructions\n"
            "(default 2000000000)"}}},
    {"list-machines", 0, no_argument, pcRuns, takeFlag<&HostOptions::listMachines>, nullptr, kProgramGroup,
     {{"", "list the built-in machines (and the profile given to\n"
           "--machine)"}}},
    {"help", 'h', no_argument, everyRun, takeFlag<&HostOptions::help>, nullptr, kProgramGroup,
     {{"", "this text"}}},
    {"version", 'V', no_argument, everyRun, takeFlag<&HostOptions::version>, nullptr, kProgramGroup,
     {{"", "program version"}}},
    {"identify", 0, no_argument, identifyRun, takeFlag<&HostOptions::identify>, nullptr, kIdentifyGroup,
     {{"FILE...", "say what each ROM dump is, without a report run: files,\n"
                  "folders (walked), archives and compressed files (each\n"
                  "member), EVEN+ODD for the two chips of a 16-bit board,\n"
                  "- for standard input; options may follow the files,\n"
                  "\"--\" ends them"}}},
    {"format", 0, required_argument, identifyRun, takeFormat, "use text or json", kIdentifyGroup,
     {{"text|json", "the identification as text blocks (default) or as\n"
                    "one JSON array, an object per image"}}},
};
// clang-format on

// getopt names a long option by this plus its row; a short one by its letter.
const int kLongBase = 1000;

const std::vector<struct option>& longOptions() {
    static const std::vector<struct option> table = [] {
        std::vector<struct option> t;
        for (const HostOption& o : kOptions)
            t.push_back({o.name, o.hasArg, nullptr, kLongBase + static_cast<int>(&o - kOptions)});
        t.push_back({nullptr, 0, nullptr, 0});
        return t;
    }();
    return table;
}

// "+:hV": stop at the first word that is no option, and tell a missing value.
std::string shortOptions() {
    std::string letters = "+:";
    for (const HostOption& o : kOptions)
        if (o.letter) letters += o.letter;
    return letters;
}

// The row getopt's answer names, or nullptr.
const HostOption* optionFor(int c) {
    for (const HostOption& o : kOptions)
        if (c == kLongBase + (&o - kOptions) || (o.letter && c == o.letter)) return &o;
    return nullptr;
}

std::string longName(const HostOption& o) { return std::string("--") + o.name; }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The digits are checked first because std::stoul alone would take a sign, leading blanks or a 0x
// prefix, and throws when there is no number. Two digits at most always fit the byte: "0C" gives
// 12, "C" as well, "00C" nothing.
std::optional<uint8_t> parseHexByte(const std::string& s) {
    if (s.empty() || s.size() > 2) return std::nullopt;
    for (char c : s)
        if (!isHex(c)) return std::nullopt;
    return static_cast<uint8_t>(std::stoul(s, nullptr, 16));
}

// Decimal digits only, at most four, within lo..hi.
std::optional<uint16_t> parseDecimal(const std::string& s, unsigned lo, unsigned hi) {
    // Four digits keep std::stoul and the 16-bit result within range, since 9999 is the most they
    // can say. Leading zeros count as digits: "0017" is 17, "00017" is refused.
    if (s.empty() || s.size() > 4) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned v = static_cast<unsigned>(std::stoul(s));
    if (v < lo || v > hi) return std::nullopt;
    return static_cast<uint16_t>(v);
}

// How many single-character edits turn a into b, two neighbours swapped
// counting as one: the slips of a typing finger.
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. Each cell
    // needs only cells above it or to its left, so one pass in row order fills the table.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Down to an empty b every character is deleted, and up from an empty a every one is inserted.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of deleting a character, inserting one, or replacing one, which costs
            // nothing when the two are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two swapped neighbours cost one edit on top of what preceded them. For "/DH1" and
            // "/HD1", d[3][3] becomes d[1][1] + 1 = 1, where two replacements would make 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The probe's own switches, from its table.
const std::vector<std::string> kProbeSwitches = [] {
    // This runs before main, so probeSwitches must already hold its names at that time.
    std::vector<std::string> names;
    for (const ProbeSwitch& s : probeSwitches) names.push_back(s.name);
    return names;
}();

// The words of the probe's command line, as it takes them.
std::vector<std::string> commandWords(const std::vector<std::string>& dosSwitches) { return sim::probeWords(dosSwitches); }

// Warnings for the words of the probe's command line that it will ignore:
// a misspelt switch does nothing on a real PC either, without a word.
void warnAboutDosSwitches(HostOptions& options) {
    // Works on the words as the probe splits them, which need not be the words of argv.
    const auto words = commandWords(options.dosSwitches);
    // More are refused by the probe itself, and help ignores the rest.
    if (words.empty() || words.size() > maxArguments) return;
    // A request for help counts only as the first word.
    const std::string first = sim::upperCase(words[0]);
    if (first == "?" || first == "/?" || first == "/HELP") return;
    for (const std::string& word : words) {
        // The comparison is in upper case, so the names in the probe's table have to be upper case
        // too; the message keeps the user's spelling.
        const std::string u = sim::upperCase(word);
        // A word beginning with "--" has had its warning, or was meant.
        if (std::find(kProbeSwitches.begin(), kProbeSwitches.end(), u) != kProbeSwitches.end() || u.rfind("--", 0) == 0)
            continue;
        std::string hint;
        // A slash after the first character means switches run together. The search starts at 1 to
        // pass over the leading slash, and the hint puts a blank before each later one: "/A/B" is
        // shown as "/A /B".
        if (u.find('/', 1) != std::string::npos) {
            std::string spaced;
            for (size_t i = 0; i < word.size(); ++i) spaced += (i > 0 && word[i] == '/' ? " /" : std::string(1, word[i]));
            hint = "; switches are separated by blanks: " + spaced;
        } else {
            std::string near = nearestName(u, kProbeSwitches);
            if (!near.empty()) hint = "; did you mean " + near + "?";
        }
        options.warnings.push_back("'" + word + "': not a switch of the probe, which ignores it"
                                   + (hint.empty() ? " (see /?)" : hint));
    }
}

// The long options that word ("--fa", "--fa=x") is an abbreviation of, as
// getopt matches them; none or one when it is not ambiguous.
std::vector<std::string> abbreviationsOf(const std::string& word) {
    std::vector<std::string> names;
    if (word.rfind("--", 0) != 0) return names;
    const std::string prefix = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
    for (const HostOption& o : kOptions) {
        if (prefix == o.name) return {longName(o)};
        if (!prefix.empty() && std::strncmp(o.name, prefix.c_str(), prefix.size()) == 0) names.push_back(longName(o));
    }
    return names;
}

// The message for a word getopt did not take: word is as given.
std::string unknownOption(const std::string& word) {
    if (const HostOption* o = optopt >= kLongBase ? optionFor(optopt) : nullptr)
        // One that takes no value was given one ("--fast=1").
        return longName(*o) + " takes no value (given as " + sim::shownName(word) + ")";
    // A short option is named by its letter: "-hx" is "-x".
    if (optopt != 0) return std::string("-") + static_cast<char>(optopt) + ": unknown option (see --help)";
    const auto candidates = abbreviationsOf(word);
    if (candidates.size() > 1) {
        std::string error = sim::shownName(word) + ": ambiguous option: could be ";
        for (size_t i = 0; i < candidates.size(); ++i)
            error += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
        return error + " (see --help)";
    }
    std::vector<std::string> names;
    for (const HostOption& o : kOptions) names.push_back(longName(o));
    const std::string near = nearestName(word.substr(0, word.find('=')), names);
    if (!near.empty()) return sim::shownName(word) + ": unknown option; did you mean " + near + "? (see --help)";
    return sim::shownName(word) + ": unknown option (see --help)";
}

// What is said of the options given that do not act in this run: accepted,
// so that a command line can be edited from one use to the other, but said,
// so that a user does not believe they took effect. An option of
// --identify's alone is an error in a report run, which has no such output.
bool checkRuns(HostOptions& options, std::string& error) {
    const unsigned run = options.identify ? identifyRun : options.dosProgram ? dosRun : probeRun;
    std::vector<std::string> said;
    for (const std::string& name : options.given) {
        const HostOption* o = nullptr;
        for (const HostOption& row : kOptions)
            if (name == longName(row)) o = &row;
        if (!o || (o->runs & run) || std::find(said.begin(), said.end(), name) != said.end()) continue;
        said.push_back(name);
        if (run == identifyRun) {
            if (!(o->runs & quietElsewhere)) options.warnings.push_back(name + ": does nothing with --identify");
        } else if ((o->runs & everyRun) == identifyRun) {
            error = name + ": applies only to --identify";
            return false;
        } else if ((o->runs & everyRun) == dosRun) {
            options.warnings.push_back(name + ": applies only to --dos-program, and none is given");
        }
    }
    return true;
}

}  // namespace

// Only the given words are converted, so upperSwitch must be passed in upper case. The whole word
// has to match: "/HD1/X" does not count as "/HD1".
bool probeSwitchGiven(const std::vector<std::string>& dosSwitches, const std::string& upperSwitch) {
    for (const std::string& word : commandWords(dosSwitches))
        if (sim::upperCase(word) == upperSwitch) return true;
    return false;
}

// Compares without regard to case but returns the name as the list spells it. Of equally near
// names the first in the list wins; an empty list, or nothing near enough, gives an empty string.
std::string nearestName(const std::string& word, const std::vector<std::string>& names) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& name : names) {
        size_t d = editDistance(sim::upperCase(word), sim::upperCase(name));
        if (best.empty() || d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    // Close enough to be a slip of the finger, not another word.
    const size_t allowed = std::max<size_t>(1, std::min<size_t>(2, word.size() / 3));
    // Words of up to five characters may be one edit off, longer ones two. Leading dashes count in
    // the length, so "--fsat" has six characters and may be two off; it is one swap from "--fast".
    return !best.empty() && bestDistance <= allowed ? best : std::string();
}

// Reads FN=ST or FN@CYL=ST. In "0C@100=40" the target is "0C@100", which gives function 0Ch and
// cylinder 100, and the status is 40h. Note the mixed bases: function and status are hex, the
// cylinder decimal.
std::optional<sim::DiskFault> parseFault(const std::string& text) {
    size_t equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    std::string target = text.substr(0, equals);
    sim::DiskFault fault;
    size_t at = target.find('@');
    // Without an '@', at is npos and the whole target is taken as the function.
    auto function = parseHexByte(target.substr(0, at));
    auto status = parseHexByte(text.substr(equals + 1));
    // Status 0 is how the disk BIOS reports success, so it is refused as a fault.
    if (!function || !status || *status == 0) return std::nullopt;
    fault.function = *function;
    fault.status = *status;
    // Once there is an '@' a number must follow it: "0C@=40" is refused, not taken as a fault
    // without a cylinder. Cylinders are numbered from 0, hence 1023 as the highest.
    if (at != std::string::npos) {
        auto cylinder = parseDecimal(target.substr(at + 1), 0, 1023);
        if (!cylinder) return std::nullopt;
        fault.cylinder = *cylinder;
    }
    return fault;
}

// Exactly three numbers: "306,4,17" has its commas at 3 and 5 and gives 306, 4 and 17. A third
// comma would stay in the sectors' part, where parseDecimal refuses it, as it does an empty part
// or a blank.
std::optional<Geometry> parseGeometry(const std::string& text) {
    size_t first = text.find(',');
    if (first == std::string::npos) return std::nullopt;
    size_t second = text.find(',', first + 1);
    if (second == std::string::npos) return std::nullopt;
    // These are counts, so they start at 1 and cylinders go up to 1024, one more than the highest
    // cylinder number in parseFault. The limits of 16 and 63 also let heads and sectors fit the
    // 8-bit fields below.
    auto cylinders = parseDecimal(text.substr(0, first), 1, 1024);
    auto heads = parseDecimal(text.substr(first + 1, second - first - 1), 1, 16);
    auto sectors = parseDecimal(text.substr(second + 1), 1, 63);
    if (!cylinders || !heads || !sectors) return std::nullopt;
    return Geometry{*cylinders, static_cast<uint8_t>(*heads), static_cast<uint8_t>(*sectors)};
}

// Turns the yes-or-no answer of the sim function into an optional, so that a half-read address
// never reaches the caller. The sim:: is needed: the bare name would find this function, which
// takes one argument.
std::optional<SegOff> parseSegOff(const std::string& text) {
    SegOff v{};
    if (!sim::parseSegOff(text, v.segment, v.offset)) return std::nullopt;
    return v;
}

bool parseOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    opterr = 0;
    optind = 0;  // a fresh scan, also when called more than once
    const std::string letters = shortOptions();
    int longIndex = 0;
    bool doubleDash = false;
    for (;;) {
        // Options end at "--" or at the first word that does not begin
        // with "-": that word and all after it are the DOS switches, even
        // when they begin with "-" or "/". The files of --identify are
        // no DOS switches: options may follow them, as GNU tools take them.
        int next = optind == 0 ? 1 : optind;
        if (next < argc && argv[next][0] != '-') {
            if (!options.identify) break;
            options.dosSwitches.push_back(argv[next]);
            optind = next + 1;
            continue;
        }
        if (next < argc && std::strcmp(argv[next], "-") == 0) {
            // Standard input, as a file of --identify.
            if (!options.identify) {
                error = "-: unknown option (see --help)";
                return false;
            }
            options.dosSwitches.push_back(argv[next]);
            optind = next + 1;
            continue;
        }
        int c = getopt_long(argc, argv, letters.c_str(), longOptions().data(), &longIndex);
        if (c == -1) {
            doubleDash = optind == next + 1 && std::strcmp(argv[next], "--") == 0;
            break;
        }
        if (c == ':') {
            error = sim::shownName(argv[optind - 1]) + ": needs a value";
            return false;
        }
        const HostOption* o = optionFor(c);
        if (!o) {
            error = unknownOption(argv[optind - 1]);
            return false;
        }
        const std::string value = optarg ? optarg : "";
        options.given.push_back(longName(*o));
        std::string problem = o->problem ? o->problem : "";
        if (!o->take(value, options, problem)) {
            error = longName(*o) + " " + sim::quotedName(value) + ": " + problem;
            return false;
        }
    }
    for (int i = optind == 0 ? 1 : optind; i < argc; ++i) {
        options.dosSwitches.push_back(argv[i]);
        if (!doubleDash && !options.identify && std::strncmp(argv[i], "--", 2) == 0)
            options.warnings.push_back(std::string("'") + argv[i] +
                                       "' after the DOS switches goes to the probe, not to hdcprobe: put options first "
                                       "(or '--' before the switches if it is meant)");
    }
    if (!checkRuns(options, error)) return false;
    if (!options.identify && !options.help && !options.version && !options.listMachines) warnAboutDosSwitches(options);
    return true;
}

// The end of the paragraph on the probe's command line, its switches
// from its table, in lines of at most 78 columns.
std::string dosSwitchesParagraph() {
    // Continues the sentence that usageText begins, so it starts in lower case. The words are then
    // laid out one by one, each line filled as far as it goes.
    std::string words = "is the probe's own DOS command line, e.g.";
    for (const ProbeSwitch& s : probeSwitches) words += std::string(" ") + s.name;
    words += " or /? for its switch list.";
    std::string text, line;
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        std::string word = words.substr(start, end - start);
        // The 1 is the blank before the word: a line of 70 takes a word of 7, making 78, but not
        // one of 8. A word longer than 78 would get a line to itself, uncut.
        if (!line.empty() && line.size() + 1 + word.size() > 78) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The loop writes a line only when the next word does not fit, so the last one is still
    // pending here.
    return text + line + "\n";
}

// The lines of --help for the options: a name and its value in a column
// of 20, the text beside it; a longer one has its text two spaces after.
std::string optionLines() {
    const size_t column = 24;
    std::string text;
    const char* group = nullptr;
    for (const HostOption& o : kOptions) {
        if (!group || std::strcmp(group, o.group) != 0) text += std::string("\n") + o.group + (*o.group ? "\n" : "");
        group = o.group;
        for (const HelpForm& form : o.forms) {
            if (!form.text) continue;
            std::string term = std::string("  ") + (o.letter ? std::string("-") + o.letter + ", " : "") + longName(o);
            if (*form.shown) term += std::string(" ") + form.shown;
            term += term.size() + 2 <= column ? std::string(column - term.size(), ' ') : "  ";
            std::string lines = form.text;
            for (size_t start = 0, end; start < lines.size(); start = end + 1) {
                end = lines.find('\n', start);
                if (end == std::string::npos) end = lines.size();
                text += (start == 0 ? term : std::string(column, ' ')) + lines.substr(start, end - start) + "\n";
            }
        }
    }
    return text;
}

std::string usageText() {
    return "Usage: hdcprobe [OPTIONS] [--] [DOS-SWITCHES...]\n"
           "       hdcprobe --identify [--format text|json] [--] FILE|FOLDER|EVEN+ODD|-...\n"
           "\n"
           "Runs the hard disk controller probe on a simulated IBM PC/XT-class machine.\n"
           "Everything from the first word that does not begin with \"-\" (or after \"--\")\n"
           + dosSwitchesParagraph() + optionLines()
           + "\n"
           "Exit status: 0 for every run of the probe, 1 when the report file (once made)\n"
           "or the screen cannot be written, 2 for a bad option, value or image file, 3\n"
           "when the report file cannot be created, 130 after Ctrl-C.\n"
           "With --identify: 0 every file identified; 7 none left unidentified, but some\n"
           "held no ROM image (text, an empty file); 8 some identified, some not (what\n"
           "cannot be read counts as not identified); 9 some not identified and none\n"
           "identified; 2 a usage error or no file found; 1 an output error.\n"
           "With --dos-program: the program's own exit code; 1 when the run had to be\n"
           "stopped (an instruction its processor lacks, a service not provided, the\n"
           "instruction limit); 2 for a file that is not a DOS program.\n";
}

}  // namespace app
