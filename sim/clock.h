// Delays and the local date and time of the simulated PC.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace sim {

struct DateTime {
    int year, month, day, hour, minute, second;
};

// "YYYY-MM-DD HH:MM:SS", checked for a real calendar date and time in the
// years 1980 to 2099.
std::optional<DateTime> parseDateTime(const std::string& text);

class Clock {
public:
    // Starts at the host's local time.
    Clock();

    // Fixes the start; the clock then advances with the delays.
    void setStart(const DateTime& start);
    // Delays advance the clock without waiting.
    void setFast(bool fast) { fast_ = fast; }
    bool fast() const { return fast_; }

    void delayMs(uint32_t ms);
    // The same, counted from an earlier moment (work done since is part of
    // the wait).
    void delayMsFrom(std::chrono::steady_clock::time_point since, uint32_t ms);
    DateTime now() const;
    // Milliseconds since the start: the delays with a fast clock, else
    // the host's time.
    uint64_t elapsedMs() const;
    // Sum of all delays asked for so far.
    uint64_t delayedMs() const { return delayedMs_; }

private:
    bool fast_ = false;
    time_t start_ = 0;  // the start as seconds of a UTC-like calendar
    std::chrono::steady_clock::time_point startedAt_;
    uint64_t delayedMs_ = 0;
};

}  // namespace sim
