#include "sim/console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "sim/cp437.h"
#include "sim/hostio.h"

namespace sim {

namespace {
const int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// The PC's normal colour: on the host that is the terminal's own
// foreground, whatever the user chose, not a forced grey.
const uint8_t kNormalColor = 7;

bool blank(const std::string& glyph) { return glyph == " "; }
}  // namespace

void Console::setOutputFd(int fd) {
    fd_ = fd;
    lines_ = fd >= 0 && isatty(fd) != 1;
}

std::string Console::sgr(uint8_t color) const {
    if (color == kNormalColor) return "\x1b[39m";
    return "\x1b[" + std::to_string(kAnsiForeground[color]) + "m";
}

void Console::emit(const std::string& s) {
    if (sink_ != nullptr) sink_->append(s);
    if (fd_ < 0 || s.empty()) return;
    std::string reason;
    int error = 0;
    if (!lines_) noteTerminalOutput(fd_, s);
    if (!writeAll(fd_, s.data(), s.size(), reason, &error)) {
        fd_ = -1;  // no second attempt while the run is being ended
        if (error == EPIPE) endByClosedPipe();
        if (onFailure_) onFailure_(reason);
    }
}

void Console::write(const char* bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        if (b == '\r') {
            screen_.carriageReturn();
            column_ = 0;
            if (!lines_) out += '\r';
            continue;
        }
        putGlyph(b, out);
    }
    emit(out);
}

void Console::writeGlyph(uint8_t b) {
    std::string out;
    putGlyph(b, out);
    emit(out);
}

void Console::putGlyph(uint8_t b, std::string& out) {
    screen_.put(b);
    // Never pass a ROM's control bytes to the terminal: show the PC's
    // glyph for them instead, as the PC's screen would.
    std::string glyph = cp437Glyph(b);
    if (!lines_) out += glyph;
    // Over what the line held there, as on the screen.
    Piece piece{glyph, color_};
    if (column_ < line_.size())
        line_[column_] = piece;
    else
        line_.push_back(piece);
    ++column_;
}

// The line's characters before end, for a terminal stream: colours where
// they change (from the first on when the terminal's is not known), and
// the current colour again after them.
std::string Console::render(size_t end, bool colorKnown) const {
    std::string out;
    bool colors = colorEnabled_ && colorUsed_;
    uint8_t shown = color_;
    for (size_t i = 0; i < end && i < line_.size(); ++i) {
        const Piece& p = line_[i];
        if (colors && (!colorKnown || p.color != shown)) {
            out += sgr(p.color);
            shown = p.color;
            colorKnown = true;
        }
        out += p.glyph;
    }
    if (colors && (!colorKnown || shown != color_)) out += sgr(color_);
    return out;
}

void Console::endLine() {
    std::string out;
    for (const Piece& p : line_) {
        if (colorEnabled_ && p.color != sentColor_) {
            out += sgr(p.color);
            sentColor_ = p.color;
        }
        out += p.glyph;
    }
    // Each line stands on its own: a coloured end does not leak into the next.
    if (sentColor_ != kNormalColor) {
        out += sgr(kNormalColor);
        sentColor_ = kNormalColor;
    }
    line_.clear();
    emit(out + "\n");
}

void Console::writeLn(const char* bytes, size_t n) {
    write(bytes, n);
    screen_.newLine();
    if (lines_) {
        endLine();
    } else {
        line_.clear();
        emit("\n");
    }
    column_ = 0;
}

void Console::setTextColor(uint8_t color) {
    color &= 0x0F;
    screen_.setColor(color);
    color_ = color;
    if (!colorEnabled_ || lines_) return;
    colorUsed_ = true;
    emit(sgr(color));
}

void Console::clearToEndOfLine() {
    screen_.clearToEndOfLine();
    size_t rest = line_.size() > column_ ? line_.size() - column_ : 0;
    if (rest > 0) line_.resize(column_);
    if (lines_) return;
    if (!plain_) {
        emit("\x1b[K");
        return;
    }
    // Blanks over the old text, then back to where the cursor was.
    if (rest > 0) emit(std::string(rest, ' ') + "\r" + render(column_, true));
}

void Console::finish() {
    if (lines_) {
        // An unfinished line of blanks shows nothing; leaving it out keeps
        // a redirected report line for line the report file.
        bool text = false;
        for (const Piece& p : line_) text = text || !blank(p.glyph);
        if (text) endLine();
        line_.clear();
        return;
    }
    std::string out;
    if (colorUsed_) out += "\x1b[0m";
    colorUsed_ = false;
    // The next program (the shell's prompt, an error line) starts on a
    // fresh line; a line of blanks with the cursor at its start is one.
    bool text = column_ > 0;
    for (const Piece& p : line_) text = text || !blank(p.glyph);
    if (text) out += "\n";
    column_ = 0;
    line_.clear();
    emit(out);
}

void Console::keyWaitBegins() {
    if (!lines_ || promptFd_ < 0 || promptShown_ > 0 || line_.empty()) return;
    std::string text;
    for (const Piece& p : line_) text += p.glyph;
    std::string reason;
    // Only a help for the person: a failure here is no failure of the run.
    if (writeAll(promptFd_, text.data(), text.size(), reason)) {
        promptShown_ = line_.size();
        noteTerminalOutput(promptFd_, text);
    }
}

void Console::keyWaitEnds() {
    if (promptShown_ == 0) return;
    std::string erase = "\r" + std::string(promptShown_, ' ') + "\r";
    std::string reason;
    writeAll(promptFd_, erase.data(), erase.size(), reason);
    noteTerminalOutput(promptFd_, erase);
    promptShown_ = 0;
}

void Console::redrawLine() {
    if (lines_) {
        if (promptShown_ == 0) return;
        std::string text = "\r";
        for (size_t i = 0; i < promptShown_ && i < line_.size(); ++i) text += line_[i].glyph;
        std::string reason;
        writeAll(promptFd_, text.data(), text.size(), reason);
        return;
    }
    if (line_.empty()) return;
    std::string out = "\r" + render(line_.size(), false);
    if (!plain_) out += "\x1b[K";
    if (column_ < line_.size()) out += "\r" + render(column_, true);
    emit(out);
}

bool plainTerminal() {
    const char* term = std::getenv("TERM");
    return term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0;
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
    if (plainTerminal()) return false;
    return isatty(fd) == 1;
}

}  // namespace sim
