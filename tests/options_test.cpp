// The host's command line: where options end and DOS switches or the files
// of --identify begin.
#include <gtest/gtest.h>

#include "app/options.h"

namespace {

// A command line without the program's name, and what must stand in HostOptions after it. The
// cases are ones that parseOptions has to accept.
struct Case {
    std::vector<std::string> args;
    std::vector<std::string> words;  // DOS switches, or the files of --identify
    bool identify;
    sim::ColorMode color;
    bool json;
};

// Calls parseOptions with arguments shaped like those of main(): the program's name first and a
// null pointer after the last word. The count is taken from storage, so it leaves the null pointer
// out.
bool parse(const std::vector<std::string>& args, app::HostOptions& options, std::string& error) {
    std::vector<std::string> storage = {"hdcprobe"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings' own buffers, so storage must be complete before the
    // first is taken; a string added later could move the others.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return app::parseOptions(static_cast<int>(storage.size()), argv.data(), options, error);
}

// The message is compared whole, so a case fixes its wording, quoting and punctuation.
struct Refusal {
    std::vector<std::string> args;
    const char* error;
};

// The message for a command line that is refused, or "accepted".
std::string refusal(const std::vector<std::string>& args) {
    // The options are dropped, as only the message counts. A line accepted by mistake shows up as
    // "accepted" against the expected error.
    app::HostOptions options;
    std::string error;
    return parse(args, options, error) ? "accepted" : error;
}

// Both kinds of words arrive in dosSwitches. Without --identify the first word that is no option
// ends the options for good, so a later --color is handed on and the colour stays automatic. With
// --identify parsing goes on behind a file name, until a "--". In the last case "text" is the
// value of --format and so not a file.
TEST(Options, WhereOptionsEnd) {
    using sim::ColorMode;
    const Case cases[] = {
        // The probe's switches begin at the first word that is no option.
        {{"--fast", "/FILE", "--color", "never"}, {"/FILE", "--color", "never"}, false, ColorMode::automatic, false},
        {{"--", "--color", "never"}, {"--color", "never"}, false, ColorMode::automatic, false},
        {{"--fast", "/FILE", "-x", "--identify"}, {"/FILE", "-x", "--identify"}, false, ColorMode::automatic, false},
        // Options may follow the files of --identify, as GNU tools take them.
        {{"--identify", "a.bin", "--color", "never"}, {"a.bin"}, true, ColorMode::never, false},
        {{"--identify", "a.bin", "--format", "json", "b.bin"}, {"a.bin", "b.bin"}, true, ColorMode::automatic, true},
        {{"--format=json", "--identify", "--", "-x", "/FILE"}, {"-x", "/FILE"}, true, ColorMode::automatic, true},
        // "--" ends them there too: a file may then be called --x.
        {{"--identify", "a.bin", "--", "--x", "--color"}, {"a.bin", "--x", "--color"}, true, ColorMode::automatic, false},
        {{"--identify", "--", "--"}, {"--"}, true, ColorMode::automatic, false},
        {{"--identify", "--format", "text", "a+b"}, {"a+b"}, true, ColorMode::automatic, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        // Names the whole command line in a failure message, since the cases share the same
        // checks.
        SCOPED_TRACE(shown);
        app::HostOptions options;
        std::string error;
        // Stops at a refused line, because the fields compared below would then say nothing about
        // the parsing.
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        EXPECT_EQ(options.dosSwitches, c.words);
        EXPECT_EQ(options.identify, c.identify);
        EXPECT_EQ(options.color, c.color);
        EXPECT_EQ(options.json, c.json);
    }
}

// Checks only that these lines are refused with some message; the wording has its own tests below.
// They cover an unknown option, a dash word, a wrong value, a missing value at the end of the
// line, and --format without --identify.
TEST(Options, BadOptionsAmongTheFilesOfIdentify) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--identify", "a.bin", "--bogus"},
             // A single dash before the switches or among the files is an option too.
             {"-x", "--identify"},
             {"--identify", "a.bin", "-x"},
             {"--identify", "a.bin", "--format", "xml"},
             {"--identify", "a.bin", "--color"},
             {"--format", "json"},
         }) {
        app::HostOptions options;
        std::string error;
        EXPECT_FALSE(parse(args, options, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

namespace {

TEST(Options, NearMissesAreNamed) {
    // clang-format off
    const struct {
        // What was typed, the names to choose from, and the expected choice, where an empty string
        // means no suggestion. Letter case does not count: "IBM5161" is one digit away from
        // "ibm5160". A swap counts as one slip, which puts "--fats" nearer to "--fast" than to
        // "--fail", where two letters differ.
        const char* word;
        std::vector<std::string> names;
        const char* nearest;
    } cases[] = {
        {"--fats", {"--fail", "--fast", "--format"}, "--fast"},  // two letters swapped: one slip
        {"--machien", {"--machine", "--max-instructions"}, "--machine"},
        {"IBM5161", {"ibm5150-1981", "ibm5160", "ibm5170"}, "ibm5160"},
        {"/hd2", {"/FILE", "/HD1"}, "/HD1"},
        {"--x", {"--fast", "--cpu"}, ""},         // too short to guess from
        {"--turbo", {"--fast", "--cpu"}, ""},     // another word, not a slip
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(app::nearestName(c.word, c.names), c.nearest) << c.word;
}

// These lines are accepted but hold words without effect. An option given twice is reported once,
// as --fast in the first case, and the warnings come in the order in which the options first
// appear. Options that do work with --identify, such as --format and --color, stay out of the
// list.
TEST(Options, WhatDoesNothingIsSaid) {
    const struct {
        std::vector<std::string> args;
        // The list is compared whole, so an empty one demands that nothing is said.
        std::vector<std::string> warnings;
    } cases[] = {
        {{"--identify", "a.bin", "--fast", "--bios", "b.bin", "--fast", "--geometry", "615,4,17"},
         {"--fast: does nothing with --identify", "--bios: does nothing with --identify",
          "--geometry: does nothing with --identify"}},
        {{"--identify", "--format", "json", "--color", "never", "a.bin"}, {}},
        {{"--identify", "-h", "-V", "--list-machines", "--dos-program", "X.EXE", "--max-instructions", "5", "a.bin"},
         {"--list-machines: does nothing with --identify", "--dos-program: does nothing with --identify",
          "--max-instructions: does nothing with --identify"}},
        {{"--max-instructions", "100", "/NOPAUSE"},
         {"--max-instructions: applies only to --dos-program, and none is given"}},
        {{"--dos-program", "X.EXE", "--max-instructions", "100"}, {}},
        {{"/x", "/HD2", "/FILE/NOPAUSE", "/nopause"},
         {"'/x': not a switch of the probe, which ignores it (see /?)",
          "'/HD2': not a switch of the probe, which ignores it; did you mean /HD1?",
          "'/FILE/NOPAUSE': not a switch of the probe, which ignores it; switches are separated by blanks: /FILE /NOPAUSE"}},
        // Help ignores what follows it, and five words the probe refuses itself.
        {{"/?", "/X"}, {}},
        {{"/FILE", "/NOPAUSE", "/NOMBCHECK", "/NOINTCHECK", "/X"}, {}},
        {{"/file", "/NoPause", "/HD1", "/nombcheck"}, {}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        app::HostOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        EXPECT_EQ(options.warnings, c.warnings);
    }
}

}  // namespace

namespace {

TEST(Options, ValuesGivenToOptionsWithoutOneAndAmbiguousAbbreviations) {
    // An abbreviation counts when just one name begins with it: "--fas" is --fast, "--fa" also
    // fits --fail, and "--f" fits --format as well. The message about a needless value gives the
    // full name first and then the word as typed.
    const Refusal cases[] = {
        {{"--fast=1"}, "--fast takes no value (given as --fast=1)"},
        {{"--identify=x"}, "--identify takes no value (given as --identify=x)"},
        {{"--help=x"}, "--help takes no value (given as --help=x)"},
        {{"--version=2"}, "--version takes no value (given as --version=2)"},
        {{"--list-machines=1"}, "--list-machines takes no value (given as --list-machines=1)"},
        {{"--fas=1"}, "--fast takes no value (given as --fas=1)"},
        {{"--fa"}, "--fa: ambiguous option: could be --fail or --fast (see --help)"},
        {{"--f=x"}, "--f=x: ambiguous option: could be --fail, --fast or --format (see --help)"},
        {{"--ma", "x"}, "--ma: ambiguous option: could be --machine or --max-instructions (see --help)"},
        {{"--x"}, "--x: unknown option (see --help)"},
        // What goes to the terminal holds no control character of the word.
        {{"--fast=\x1b[31m"}, "--fast takes no value (given as \"--fast=\\033[31m\")"},
        {{"--\x1b[2J"}, "\"--\\033[2J\": unknown option (see --help)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.error);
    // An abbreviation that is whole is no ambiguity.
    app::HostOptions options;
    std::string error;
    // The word is short but fits one name only, so it must set the same field as --fast; /NOPAUSE
    // then ends the options.
    EXPECT_TRUE(parse({"--fas", "/NOPAUSE"}, options, error)) << error;
    EXPECT_TRUE(options.fast);
}

}  // namespace

namespace {

TEST(Options, BadValuesAreNamedWithTheValue) {
    // Several values lie just past a limit: 17 heads where 16 is the most, cylinder 1024 where
    // 1023 is the last, and 10 to the power of 18, one more than the largest count. February 30
    // has the right form but is no date. "NONE", "Never" and "JSON" show that these values must be
    // in lower case.
    const Refusal cases[] = {
        {{"--cpu", "z80"}, "--cpu 'z80': not a processor family (8088, 8086, v20, v30, 80186, 80188, 80286, 80386, 80486)"},
        {{"--int0d=C800"}, "--int0d 'C800': not a hex SEG:OFF such as C800:0760"},
        {{"--drive", "NONE"}, "--drive 'NONE': the only value is none (no drive at the target number)"},
        {{"--geometry", "615,17,17"},
         "--geometry '615,17,17': not C,H,S in decimal with cylinders 1-1024, heads 1-16, sectors 1-63"},
        {{"--fail", "02@1024=01"},
         "--fail '02@1024=01': not FN=ST or FN@CYL=ST (FN and ST hex, ST not 00, CYL decimal 0-1023)"},
        {{"--fail", "01@5=20"}, "--fail '01@5=20': a cylinder applies only to seeks (0C) and reads (02)"},
        {{"--clock", "2025-02-30 00:00:00"},
         "--clock '2025-02-30 00:00:00': not a date and time \"YYYY-MM-DD HH:MM:SS\" (years 1980 to 2099)"},
        {{"--color", "Never"}, "--color 'Never': use auto, always or never"},
        {{"--max-instructions", "1000000000000000000"},
         "--max-instructions '1000000000000000000': not a whole number from 1 to 999999999999999999"},
        {{"--identify", "--format", "JSON", "a.bin"}, "--format 'JSON': use text or json"},
        // The value is shown as other words are: no control character of it reaches the terminal.
        {{"--cpu=\x1b[31m"},
         "--cpu \"\\033[31m\": not a processor family (8088, 8086, v20, v30, 80186, 80188, 80286, "
         "80386, 80486)"},
        {{"--machine"}, "--machine: needs a value"},
        {{"--identify", "a.bin", "--fail"}, "--fail: needs a value"},
        {{"--format", "json", "/NOPAUSE"}, "--format: applies only to --identify"},
    };
    // The message has the same form whether the value came as a word of its own or behind an
    // equals sign.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.error);
}

}  // namespace
