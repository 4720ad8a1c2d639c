// The simulated keyboard. Keys come from a script first (tests, machine
// profiles), then from the host's standard input when that is enabled: on
// a terminal one key press without Enter, otherwise one byte per key. Once
// no more keys can come, every wait returns at once, so no run can hang.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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
    // No key can come any more: a wait returns without one.
    bool ended() { return script_.empty() && !hostKeyReady() && hostEnded_; }

    // Told when the probe starts waiting for a key from the host (its
    // first look that finds none) and when it takes that key.
    void setWaitHandlers(std::function<void()> begins, std::function<void()> ends) {
        onWaitBegins_ = std::move(begins);
        onWaitEnds_ = std::move(ends);
    }
    // Told, while the probe waits for a key, that the program was stopped
    // and has been continued since the last look (Ctrl-Z, then fg).
    void setContinueHandler(std::function<void()> continued) { onContinued_ = std::move(continued); }
    // Keys come from a terminal (not a script, a pipe or a file).
    bool fromTerminal() const { return fd_ >= 0 && isTerminal_; }

    // Key presses taken so far (a key wait that found the input ended
    // counts too): tests use it to see where a run stopped.
    int keysTaken() const { return taken_; }

    // Puts the terminal back as it was; safe to call at any time, also
    // from a signal handler. A stop (Ctrl-Z) does the same, and the
    // program's own settings come back when it is continued.
    static void restoreTerminal();

private:
    // How often the program has been continued after a stop.
    static long continues();
    bool hostKeyReady();
    void enterRawMode();

    std::deque<char> script_;
    int fd_ = -1;
    bool isTerminal_ = false;
    bool hostEnded_ = true;
    int pending_ = -1;  // a byte read ahead from a pipe
    int taken_ = 0;
    bool waiting_ = false;
    long continuesSeen_ = continues();
    std::function<void()> onWaitBegins_;
    std::function<void()> onWaitEnds_;
    std::function<void()> onContinued_;
};

// Takes sig as if it had never been caught: its default action, unblocked
// (Ctrl-C ends the program, Ctrl-Z stops it). Safe in a signal handler.
void raiseWithDefaultAction(int sig);

}  // namespace sim
