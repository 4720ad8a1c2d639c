#include "sim/console.h"

#include <cstdlib>
#include <unistd.h>

#include "sim/cp437.h"
#include "sim/hostio.h"

namespace sim {

namespace {
const int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
}

void Console::emit(const std::string& s) {
    if (sink_ != nullptr) sink_->append(s);
    if (fd_ < 0) return;
    std::string reason;
    if (!writeAll(fd_, s.data(), s.size(), reason)) {
        fd_ = -1;  // no second attempt while the run is being ended
        if (onFailure_) onFailure_(reason);
    }
}

void Console::write(const char* bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        if (b == '\r') {
            screen_.carriageReturn();
            out += '\r';
            continue;
        }
        screen_.put(b);
        // Never pass a ROM's control bytes to the terminal: show the PC's
        // glyph for them instead, as the PC's screen would.
        if (b < 0x20)
            out += kCp437Low[b];
        else if (b >= 0x7F)
            out += kCp437High[b - 0x7F];
        else
            out += static_cast<char>(b);
    }
    emit(out);
}

void Console::writeLn(const char* bytes, size_t n) {
    write(bytes, n);
    screen_.newLine();
    emit("\n");
}

void Console::setTextColor(uint8_t color) {
    color &= 0x0F;
    screen_.setColor(color);
    if (!colorEnabled_) return;
    colorUsed_ = true;
    emit("\x1b[" + std::to_string(kAnsiForeground[color]) + "m");
}

void Console::clearToEndOfLine() {
    screen_.clearToEndOfLine();
    emit("\x1b[K");
}

void Console::finish() {
    if (colorUsed_) emit("\x1b[0m");
    colorUsed_ = false;
}

bool colorWanted(ColorMode mode, int fd) {
    switch (mode) {
        case ColorMode::always:
            return true;
        case ColorMode::never:
            return false;
        case ColorMode::automatic:
            break;
    }
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && noColor[0] != '\0') return false;
    return isatty(fd) == 1;
}

}  // namespace sim
