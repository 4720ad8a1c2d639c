#include "measure/negativeCount.h"

#include "report/format.h"

// The block's fixed texts; the routine's name, the problem and the count
// follow the texts of lines 4, 5 and 6.
static const char* const blockTexts[negativeCountLines] = {
    "",
    "",
    " CRITICAL ERROR:",
    "    Programmer mistake.",
    "    Location: Function '",
    "    Problem: Passed a negative ",
    "             Passed was :",
    "    Aborting ...",
    "",
};

Text negativeCountLine(int16_t index, const char* routine, const char* problem, int32_t count) {
    Text line = blockTexts[index];
    if (index == 4) {
        line.append(routine);
        line.append('\'');
    }
    if (index == 5) line.append(problem);
    if (index == 6) line.append(longToDecimal(count));
    return line;
}
