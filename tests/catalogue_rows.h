// The rows of the two catalogues' data files as their tests include them
// (key, class, flags, four lines: both files lay them out so), and the
// rules both keep.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace catalogue_rows {

struct Row {
    const char* key;
    const char* classText;
    int flags;
    const char* line1;
    const char* line2;
    const char* line3;
    const char* line4;
};

inline std::vector<std::string> linesOf(const Row& row) { return {row.line1, row.line2, row.line3, row.line4}; }

// A key of eight upper-case hex digits; lines filled from the first on,
// each at most width long (beside the report's label), none repeated in
// its row, and an empty one between filled ones only where gapAllowed
// (the source's, in a hand-picked row).
inline void expectKeyAndLines(const Row& row, size_t width, bool gapAllowed) {
    const std::string key = row.key;
    EXPECT_EQ(key.size(), 8u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const std::vector<std::string> lines = linesOf(row);
    EXPECT_FALSE(lines[0].empty());
    bool gap = false;
    std::set<std::string> distinct;
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(lines[i].size(), width) << lines[i];
        if (lines[i].empty()) continue;
        gap = gap || (i > 0 && lines[i - 1].empty());
        EXPECT_TRUE(distinct.insert(lines[i]).second) << "repeats a line of its row: " << lines[i];
    }
    EXPECT_TRUE(!gap || gapAllowed) << "an empty line between filled ones";
}

}  // namespace catalogue_rows
