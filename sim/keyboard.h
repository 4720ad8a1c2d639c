// The simulated keyboard. Keys come from a script first (tests, machine
// profiles), then from the host's standard input when that is enabled: on
// a terminal one key press without Enter, otherwise one byte per key. Once
// no more keys can come, every wait returns at once, so no run can hang.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace sim {

class Keyboard {
public:
    ~Keyboard();

    void addScript(const std::string& keys);
    // Read the host's standard input (fd 0) after the script.
    void useHostInput(int fd = 0);

    bool keyWaiting();
    char takeKey();

    // Key presses taken so far (a key wait that found the input ended
    // counts too): tests use it to see where a run stopped.
    int keysTaken() const { return taken_; }

    // Puts the terminal back as it was; safe to call at any time, also
    // from a signal handler.
    static void restoreTerminal();

private:
    bool hostKeyReady();
    void enterRawMode();

    std::deque<char> script_;
    int fd_ = -1;
    bool isTerminal_ = false;
    bool hostEnded_ = true;
    int pending_ = -1;  // a byte read ahead from a pipe
    int taken_ = 0;
};

}  // namespace sim
