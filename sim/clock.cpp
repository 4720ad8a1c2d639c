/*
 * Turns date texts into calendar fields and runs the simulated PC's clock. The time is held as a
 * start in seconds plus elapsed milliseconds; now() adds the two and splits the sum into fields
 * again. Elapsed time is the sum of the requested delays when the clock is fast, else the host's
 * steady clock since startedAt_.
 */
#include "sim/clock.h"

#include <cstdio>
#include <thread>

namespace sim {

namespace {

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, since it indexes the table; parseDateTime tests the month before it calls
    // this.
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Broken-down times are kept as UTC calendar arithmetic, so that adding
// seconds never trips over the host's daylight-saving rules.
time_t toSeconds(const DateTime& d) {
    struct tm t {};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    return timegm(&t);
}

}  // namespace

std::optional<DateTime> parseDateTime(const std::string& text) {
    DateTime d{};
    char tail = 0;
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // sscanf alone would take a blank or a sign as part of a number, so a day of " 5" is turned
    // away here. The length test above makes these indexes valid.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second,
                    &tail)
        != 6)
        return std::nullopt;
    // The years DOS's date call takes.
    if (d.year < 1980 || d.year > 2099 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)
        || d.hour > 23 || d.minute > 59 || d.second > 59)
        return std::nullopt;
    return d;
}

Clock::Clock() : startedAt_(std::chrono::steady_clock::now()) {
    time_t host = time(nullptr);
    struct tm local {};
    localtime_r(&host, &local);
    start_ = toSeconds(
        DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

void Clock::setStart(const DateTime& start) {
    start_ = toSeconds(start);
    startedAt_ = std::chrono::steady_clock::now();
}

void Clock::delayMs(uint32_t ms) { delayMsFrom(std::chrono::steady_clock::now(), ms); }

void Clock::delayMsFrom(std::chrono::steady_clock::time_point since, uint32_t ms) {
    // The deadline counts from since: with 30 of 100 ms already spent, 70 are slept, and a
    // deadline in the past returns at once. The full 100 go into delayedMs_ either way.
    delayedMs_ += ms;
    if (!fast_) std::this_thread::sleep_until(since + std::chrono::milliseconds(ms));
}

uint64_t Clock::elapsedMs() const {
    if (fast_) return delayedMs_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt_).count());
}

DateTime Clock::now() const {
    // Whole seconds only: 1999 ms count as 1.
    time_t t = start_ + static_cast<time_t>(elapsedMs() / 1000);
    struct tm b {};
    gmtime_r(&t, &b);
    return DateTime{b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec};
}

}  // namespace sim
