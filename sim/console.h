// The simulated PC's console: every write goes to the virtual screen and,
// as it happens, to the host's output (ANSI colours and cursor controls,
// the PC's code page shown as UTF-8).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/screen.h"

namespace sim {

enum class ColorMode { automatic, always, never };

class Console {
public:
    // Output to a file descriptor (normally 1); -1 for none.
    void setOutputFd(int fd) { fd_ = fd; }
    // Output into a string instead (tests).
    void setOutputString(std::string* sink) { sink_ = sink; }
    void setColorEnabled(bool enabled) { colorEnabled_ = enabled; }
    bool colorEnabled() const { return colorEnabled_; }
    // Called with the system's reason when the host output fails.
    void setFailureHandler(std::function<void(const std::string&)> handler) { onFailure_ = std::move(handler); }

    void write(const char* bytes, size_t n);
    void writeLn(const char* bytes, size_t n);
    void setTextColor(uint8_t color);
    void clearToEndOfLine();
    // Puts the host terminal's colours back to its default, if we changed them.
    void finish();

    const Screen& screen() const { return screen_; }

private:
    void emit(const std::string& s);

    Screen screen_;
    int fd_ = -1;
    std::string* sink_ = nullptr;
    bool colorEnabled_ = false;
    bool colorUsed_ = false;
    std::function<void(const std::string&)> onFailure_;
};

// Decides --color auto: colour only on a terminal and without NO_COLOR.
bool colorWanted(ColorMode mode, int fd);

}  // namespace sim
