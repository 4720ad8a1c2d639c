/*
 * Turns the command line into a HostOptions and builds the help text. parseOptions walks argv with
 * getopt_long, has the small parsers check the values, and stops at the first error with a
 * message; what is odd but can run becomes a warning. The words left over are the DOS switches,
 * which are compared with the probe's own switch table, and the help paragraph is built from that
 * same table. The scan works through getopt's global variables (optind, optarg, optopt), so two
 * scans must not overlap.
 */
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

// The numbers start above every character code, so they cannot collide with 'h', 'V', ':' or '?'
// in the switch of parseOptions. optMachine has to stay the lowest: the error branch there takes
// optopt >= optMachine to mean a long option.
enum OptionId {
    optMachine = 1000,
    optBios,
    optOptionRom,
    optCpu,
    optInt0d,
    optDrive,
    optDiskImage,
    optGeometry,
    optFail,
    optFast,
    optClock,
    optColor,
    optListMachines,
    optHelp,
    optVersion,
    optIdentify,
    optDosProgram,
    optMaxInstructions,
    optFormat,
};

// With a null flag, getopt_long returns the last field, which must differ from row to row because
// parseOptions finds an option's name by it. The loops over the table stop at the null name, so
// that row stays last. A new option needs an id above, a row here, a case in parseOptions and a
// line in usageText.
const struct option kLongOptions[] = {
    {"machine", required_argument, nullptr, optMachine},
    {"bios", required_argument, nullptr, optBios},
    {"option-rom", required_argument, nullptr, optOptionRom},
    {"cpu", required_argument, nullptr, optCpu},
    {"int0d", required_argument, nullptr, optInt0d},
    {"drive", required_argument, nullptr, optDrive},
    {"disk-image", required_argument, nullptr, optDiskImage},
    {"geometry", required_argument, nullptr, optGeometry},
    {"fail", required_argument, nullptr, optFail},
    {"fast", no_argument, nullptr, optFast},
    {"clock", required_argument, nullptr, optClock},
    {"color", required_argument, nullptr, optColor},
    {"list-machines", no_argument, nullptr, optListMachines},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {"identify", no_argument, nullptr, optIdentify},
    {"dos-program", required_argument, nullptr, optDosProgram},
    {"max-instructions", required_argument, nullptr, optMaxInstructions},
    {"format", required_argument, nullptr, optFormat},
    {nullptr, 0, nullptr, 0},
};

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
    // Cuts off the dashes and any value: in "--fa=x" the '=' is at 4, so two characters are taken,
    // "fa".
    const std::string prefix = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
    for (const struct option* o = kLongOptions; o->name; ++o) {
        // A full name wins alone, even if longer names begin with it. Otherwise every name with
        // that beginning is collected: "--d" gives --drive, --disk-image and --dos-program. An
        // empty prefix matches nothing.
        if (prefix == o->name) return {std::string("--") + o->name};
        if (!prefix.empty() && std::strncmp(o->name, prefix.c_str(), prefix.size()) == 0)
            names.push_back(std::string("--") + o->name);
    }
    return names;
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

// On false, options may be partly filled and only error is of use. Nothing in options is cleared
// first, so each call needs a fresh one. When an option is repeated its last value counts, except
// --fail, which adds a fault each time.
bool parseOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    // Keeps getopt from printing messages of its own; they are worded below.
    opterr = 0;
    optind = 0;  // a fresh scan, also when called more than once
    int longIndex = 0;
    bool doubleDash = false;
    for (;;) {
        // Options end at "--" or at the first word that does not begin
        // with "-": that word and all after it are the DOS switches, even
        // when they begin with "-" or "/". The files of --identify are
        // no DOS switches: options may follow them, as GNU tools take them.
        int next = optind == 0 ? 1 : optind;
        // next is the word about to be read. optind is still 0 before the first call of
        // getopt_long, while argv[0] is the program's name, hence the 1. An empty word does not
        // begin with "-" and so ends the options too.
        if (next < argc && argv[next][0] != '-') {
            // Only an --identify already seen turns the word into a file name, and moving optind
            // past it by hand lets the scan go on. "--identify a.bin --format json" therefore
            // works, while in "a.bin --identify" both words are DOS switches.
            if (!options.identify) break;
            options.dosSwitches.push_back(argv[next]);
            optind = next + 1;
            continue;
        }
        // getopt takes a lone "-" for an ordinary word and would just end the scan, so it is
        // refused before the call.
        if (next < argc && std::strcmp(argv[next], "-") == 0) {
            error = "-: unknown option (see --help)";
            return false;
        }
        // The "+" makes getopt stop at the first ordinary word instead of moving such words to the
        // end of argv, which the reading of next relies on. The ":" makes a missing value come
        // back as ':' and not as '?'.
        int c = getopt_long(argc, argv, "+:hV", kLongOptions, &longIndex);
        if (c == -1) {
            // The scan ends either at the end of argv or at "--", and only the latter moves optind
            // on by one. The comparison of optind comes first, so argv[next] is not looked at when
            // next has reached argc.
            doubleDash = optind == next + 1 && std::strcmp(argv[next], "--") == 0;
            break;
        }
        const std::string value = optarg ? optarg : "";
        // Notes the full name even when an abbreviation was typed: "--mach" is kept as
        // "--machine". builtinMachineName uses this to tell a machine asked for from the default.
        // The letters -h and -V match no row and are not noted.
        for (const struct option* o = kLongOptions; o->name; ++o)
            if (o->val == c) options.given.push_back(std::string("--") + o->name);
        switch (c) {
            case optMachine:
                options.machine = value;
                break;
            case optBios:
                // Only the path is kept; machineFor reads the file after all options are known.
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
            case optDrive:
                if (value != "none") {
                    error = "--drive '" + value + "': the only value is none (no drive at the target number)";
                    return false;
                }
                options.noDrive = true;
                break;
            case optDiskImage:
                // Checked later by machineFor, which applies --geometry first, so the two options
                // may come in either order.
                options.diskImage = value;
                break;
            case optGeometry: {
                auto g = parseGeometry(value);
                if (!g) {
                    error = "--geometry '" + value
                            + "': not C,H,S in decimal with cylinders 1-1024, heads 1-16, sectors 1-63";
                    return false;
                }
                options.geometry = g;
                break;
            }
            case optFail: {
                auto f = parseFault(value);
                if (!f) {
                    error = "--fail '" + value + "': not FN=ST or FN@CYL=ST (FN and ST hex, ST not 00, CYL decimal 0-1023)";
                    return false;
                }
                // Refused here because the other functions have no cylinder to compare with, and
                // such a fault could not match as the user meant it.
                if (f->cylinder && !sim::faultTakesCylinder(f->function)) {
                    error = "--fail '" + value + "': a cylinder applies only to seeks (0C) and reads (02)";
                    return false;
                }
                // The order is kept because the first fault that matches answers; machineFor puts
                // these ahead of the profile's own.
                options.faults.push_back(*f);
                break;
            }
            case optFast:
                options.fast = true;
                break;
            case optClock: {
                auto d = sim::parseDateTime(value);
                if (!d) {
                    error = "--clock '" + value + "': not a date and time \"YYYY-MM-DD HH:MM:SS\" (years 1980 to 2099)";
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
            case 'h':
                // The scan goes on, so a bad option further along is still an error, even with
                // --help.
                options.help = true;
                break;
            case optVersion:
            case 'V':
                options.version = true;
                break;
            case optIdentify:
                options.identify = true;
                break;
            case optDosProgram:
                options.dosProgram = value;
                break;
            case optMaxInstructions: {
                // Eighteen digits always fit 64 bits, so std::stoull cannot throw. Empty text,
                // other characters, too many digits and a plain 0 all come out as n == 0 and share
                // one message.
                bool digits = !value.empty() && value.size() <= 18
                              && value.find_first_not_of("0123456789") == std::string::npos;
                uint64_t n = digits ? std::stoull(value) : 0;
                if (n == 0) {
                    error = "--max-instructions '" + value + "': not a whole number from 1 to 999999999999999999";
                    return false;
                }
                options.maxInstructions = n;
                break;
            }
            case optFormat:
                if (value == "text")
                    options.json = false;
                else if (value == "json")
                    options.json = true;
                else {
                    error = "--format '" + value + "': use text or json";
                    return false;
                }
                // Kept apart from json, since "--format text" must also be noticed when --identify
                // is missing.
                options.formatGiven = true;
                break;
            case ':':
                // getopt has already moved past the option, so the word at fault is the one before
                // optind.
                error = sim::shownName(argv[optind - 1]) + ": needs a value";
                return false;
            default:
                // optopt tells three kinds of error apart: the id of a long option that was given
                // a value it does not take, the letter of an unknown short option, or 0 for a long
                // name that is unknown or ambiguous.
                if (optopt >= optMachine) {
                    // getopt names a long option by its number: one that takes
                    // no value was given one ("--fast=1").
                    for (const struct option* o = kLongOptions; o->name; ++o)
                        if (o->val == optopt) error = std::string("--") + o->name + " takes no value";
                    error += " (given as " + sim::shownName(argv[optind - 1]) + ")";
                } else if (optopt != 0) {
                    // A short option is named by its letter: "-hx" is "-x".
                    error = std::string("-") + static_cast<char>(optopt) + ": unknown option (see --help)";
                } else if (auto candidates = abbreviationsOf(argv[optind - 1]); candidates.size() > 1) {
                    // The names are joined in the order of the table: "--d" could be "--drive,
                    // --disk-image or --dos-program".
                    error = sim::shownName(argv[optind - 1]) + ": ambiguous option: could be ";
                    for (size_t i = 0; i < candidates.size(); ++i)
                        error += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
                    error += " (see --help)";
                } else {
                    std::string word = argv[optind - 1];
                    error = sim::shownName(word) + ": unknown option (see --help)";
                    std::vector<std::string> names;
                    for (const struct option* o = kLongOptions; o->name; ++o) names.push_back(std::string("--") + o->name);
                    // The value is cut off first, as its characters would count as edits:
                    // "--fsat=1" is compared as "--fsat".
                    std::string near = nearestName(word.substr(0, word.find('=')), names);
                    if (!near.empty())
                        error = sim::shownName(word) + ": unknown option; did you mean " + near + "? (see --help)";
                }
                return false;
        }
    }
    // optind is still 0 when the very first word ended the options, as in the check of next above.
    // After --identify these are further files, left over behind a "--".
    for (int i = optind == 0 ? 1 : optind; i < argc; ++i) {
        options.dosSwitches.push_back(argv[i]);
        // An explicit "--" shows that the words are meant for the probe, so the warning is only
        // for an option typed too late.
        if (!doubleDash && !options.identify && std::strncmp(argv[i], "--", 2) == 0)
            options.warnings.push_back(std::string("'") + argv[i] +
                                       "' after the DOS switches goes to the probe, not to hdcprobe: put options first "
                                       "(or '--' before the switches if it is meant)");
    }
    // Can be judged only after the scan, because --identify may come after --format.
    if (options.formatGiven && !options.identify) {
        error = "--format: applies only to --identify";
        return false;
    }
    // Accepted, so that a command line can be edited from one use to the
    // other, but said: a user should not believe they took effect.
    auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    if (options.identify) {
        // given has an entry for each time an option was typed; said keeps a repeated one to a
        // single warning.
        std::vector<std::string> said;
        for (const std::string& name : options.given)
            // --color is left alone: it may well sit in a shell alias.
            if (name != "--identify" && name != "--format" && name != "--help" && name != "--version" && name != "--color"
                && !contains(said, name)) {
                said.push_back(name);
                options.warnings.push_back(name + ": does nothing with --identify");
            }
    } else {
        if (options.maxInstructions && !options.dosProgram)
            options.warnings.push_back("--max-instructions: applies only to --dos-program, and none is given");
        // With any of these three the probe does not run, so its switches are not worth a warning.
        if (!options.help && !options.version && !options.listMachines) warnAboutDosSwitches(options);
    }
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

// The ranges, choices and defaults are written out by hand, here and in the messages of
// parseOptions, so a changed limit must be changed in all these places. Only the switch list
// follows its table. Adjacent literals are joined before any + is applied, so each + has the
// std::string from dosSwitchesParagraph on one side.
std::string usageText() {
    return "Usage: hdcprobe [OPTIONS] [--] [DOS-SWITCHES...]\n"
           "       hdcprobe --identify [--format text|json] [--] FILE|FOLDER|EVEN+ODD...\n"
           "\n"
           "Runs the hard disk controller probe on a simulated IBM PC/XT-class machine.\n"
           "Everything from the first word that does not begin with \"-\" (or after \"--\")\n"
           + dosSwitchesParagraph()
           + "\n"
             "Machine:\n"
           "  --machine NAME|FILE   built-in machine (default ibm5160; see --list-machines),\n"
           "                        or a machine profile in TOML\n"
           "  --bios FILE           motherboard BIOS image, mapped to end at FFFFFh\n"
           "                        (up to 128 KB: E0000h-FFFFFh)\n"
           "  --option-rom FILE     option ROM image at C8000h (up to EFFFFh), or 'none'\n"
           "  --cpu FAMILY          8088, 8086, v20, v30, 80186, 80188, 80286, 80386, 80486\n"
           "  --int0d SEG:OFF       interrupt 0Dh vector, hex (e.g. C800:0760)\n"
           "\n"
           "Disk (the target drive is 81h when the DOS switches hold /HD1, else 80h):\n"
           "  --drive none          no drive at the target number\n"
           "  --disk-image FILE     raw image of the target drive, 512-byte sectors in\n"
           "                        cylinder, head, sector order; reads come from it\n"
           "  --geometry C,H,S      target drive's cylinders (1-1024), heads (1-16) and\n"
           "                        sectors per track (1-63), in decimal\n"
           "  --fail FN=ST          every call of function FN answers status ST (both hex),\n"
           "                        the resets between the tests too when FN is 00\n"
           "  --fail FN@CYL=ST      only seeks (0C) or reads (02) at cylinder CYL (decimal)\n"
           "                        answer ST; repeatable, the first that matches counts\n"
           "\n"
           "Run:\n"
           "  --fast                delays advance a virtual clock instead of waiting\n"
           "  --clock \"YYYY-MM-DD HH:MM:SS\"  start of the machine's clock (default: now)\n"
           "  --color auto|always|never       colours on the terminal (default auto)\n"
           "  --dos-program FILE    run this DOS .EXE or .COM (e.g. HDCPROBE.EXE) on an\n"
           "                        emulated processor of the machine's family instead\n"
           "                        of the built-in probe\n"
           "  --max-instructions N  stop a --dos-program run after N instructions\n"
           "                        (default 2000000000)\n"
           "\n"
           "  --list-machines       list the built-in machines (and the profile given to\n"
           "                        --machine)\n"
           "  -h, --help            this text\n"
           "  -V, --version         program version\n"
           "\n"
           "What is this ROM?\n"
           "  --identify FILE...    say what each ROM dump is, without a report run: files,\n"
           "                        folders (walked), ZIP archives (each member), and\n"
           "                        EVEN+ODD for the two chips of a 16-bit board; options\n"
           "                        may follow the files, \"--\" ends them\n"
           "  --format text|json    the identification as text blocks (default) or as\n"
           "                        one JSON array, an object per image\n"
           "\n"
           "Exit status: 0 for every run of the probe, 1 when the report file or the\n"
           "screen cannot be written, 2 for a bad option, value or image file, 130 after\n"
           "Ctrl-C.\n"
           "With --identify: 0 every file identified; 7 every ROM image identified, but\n"
           "some files were no ROM images; 8 some identified, some not; 9 none\n"
           "identified; 2 a usage error or no file found; 1 an output error.\n"
           "With --dos-program: the program's own exit code; 1 when the run had to be\n"
           "stopped (an instruction its processor lacks, a service not provided, the\n"
           "instruction limit); 2 for a file that is not a DOS program.\n";
}

}  // namespace app
