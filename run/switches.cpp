/*
 * Ties each switch name to the run flag it sets and to its help lines, and cuts the command tail
 * into words. Counting and fetching share one scan, so both agree on where words begin.
 */
#include "run/switches.h"

#include "report/runFlags.h"

// clang-format off
const ProbeSwitch probeSwitches[probeSwitchCount] = {
    {"/FILE", &reportToFile, {"Screen output will be copied to a file named HDCPROBE.TXT", 0, 0, 0}},
    {"/NOPAUSE", &pauseDisabled, {"Program will not pause for user acknowledgment.", 0, 0, 0}},
    {"/NOMBCHECK", &skipMotherboardCheck, {"Program will not try to ID the motherboard's BIOS ROM.", 0, 0, 0}},
    {"/NOINTCHECK", &skipIntCheck, {"Program will not examine the 0Dh interrupt vector.", 0, 0, 0}},
    {"/HD1", &driveOneAsked,
     {"The program will target hard drive 1 instead of hard drive 0.",
      "Primarily intended for use when BOTH of the following are true:",
      "- The computer has both an MFM controller/drive and XT-IDE card.",
      "- The computer booted from the XT-IDE card."}},
};
// clang-format on

// Counts the words, and collects the one at index (from 1) into word.
static int16_t scanWords(const Text& tail, int16_t index, Text& word) {
    int16_t words = 0;
    bool inWord = false;
    for (int i = 0; i < tail.length; ++i) {
        // Without the cast, characters from 80h up would be negative where char is signed, and
        // count as blanks.
        bool blank = static_cast<uint8_t>(tail.chars[i]) <= 0x20;
        if (!blank && !inWord) ++words;
        inWord = !blank;
        // For " /FILE /HD1" and index 2, words becomes 2 at the second slash, so "/HD1" is
        // collected.
        if (!blank && words == index) word.append(tail.chars[i]);
    }
    return words;
}

int16_t tailWordCount(const Text& tail) {
    Text unused;
    // Index 0 collects nothing, since words is at least 1 at any non-blank character.
    return scanWords(tail, 0, unused);
}

Text tailWord(const Text& tail, int16_t index) {
    Text word;
    scanWords(tail, index, word);
    return word;
}

int16_t argumentCount() { return tailWordCount(commandTail()); }

Text argumentText(int16_t index) { return tailWord(commandTail(), index); }
