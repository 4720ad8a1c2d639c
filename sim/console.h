// The simulated PC's console: every write goes to the virtual screen and,
// as it happens, to the host's output (the PC's code page shown as UTF-8).
// A terminal gets the PC's screen as a stream: ANSI colours, carriage
// returns and clear-to-end-of-line (on a plain terminal, blanks instead).
// A pipe or a file gets the lines as they finally stand: nothing
// overwritten, no terminal controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/screen.h"

namespace sim {

enum class ColorMode { automatic, always, never };

class Console {
public:
    // Output to a file descriptor (normally 1), as lines unless it is a
    // terminal; -1 for none.
    void setOutputFd(int fd);
    // Output into a string instead (tests), as a terminal stream unless
    // set to lines.
    void setOutputString(std::string* sink) { sink_ = sink; }
    void setLineOutput(bool lines) { lines_ = lines; }
    bool lineOutput() const { return lines_; }
    void setColorEnabled(bool enabled) { colorEnabled_ = enabled; }
    // A terminal that takes no control sequences (TERM unset or dumb):
    // clearing to the end of the line writes blanks and a carriage return.
    void setPlainTerminal(bool plain) { plain_ = plain; }
    bool colorEnabled() const { return colorEnabled_; }
    // Called with the system's reason when the host output fails.
    void setFailureHandler(std::function<void(const std::string&)> handler) { onFailure_ = std::move(handler); }
    // With line output the person at the keyboard does not see a prompt
    // until its line is done: while a key is awaited, show the unfinished
    // line on this descriptor too (a terminal; -1 for none).
    void setPromptEcho(int fd) { promptFd_ = fd; }

    void write(const char* bytes, size_t n);
    // One byte as its glyph at the cursor, a carriage return's too (for a
    // program that writes into the text buffer).
    void writeGlyph(uint8_t b);
    void writeLn(const char* bytes, size_t n);
    void setTextColor(uint8_t color);
    void clearToEndOfLine();
    // Ends the output: the rest of an unfinished line, the terminal's own
    // colours, and a line end so that whatever follows starts on a fresh
    // line. A second call adds nothing.
    void finish();

    // The keyboard's wait for a key begins and ends.
    void keyWaitBegins();
    void keyWaitEnds();
    // The terminal may have shown other things meanwhile (the shell's
    // lines around a stop and a continue): show the unfinished line again.
    void redrawLine();

    const Screen& screen() const { return screen_; }

private:
    struct Piece {
        std::string glyph;  // the host's bytes for one PC character
        uint8_t color;
    };

    void emit(const std::string& s);
    void putGlyph(uint8_t b, std::string& out);
    void endLine();
    std::string sgr(uint8_t color) const;
    std::string render(size_t end, bool colorKnown) const;

    Screen screen_;
    int fd_ = -1;
    std::string* sink_ = nullptr;
    bool lines_ = false;
    bool colorEnabled_ = false;
    bool plain_ = false;
    bool colorUsed_ = false;
    uint8_t color_ = 7;
    // Where the host's cursor is in the line being written, and that line
    // as it stands (on a terminal, what the host's line shows).
    size_t column_ = 0;
    std::vector<Piece> line_;
    // Line output: the colour last sent.
    uint8_t sentColor_ = 7;
    int promptFd_ = -1;
    size_t promptShown_ = 0;  // characters of the prompt on promptFd_
    std::function<void(const std::string&)> onFailure_;
};

// Decides --color auto: colour only on a terminal that can show it
// (TERM set and not "dumb") and without NO_COLOR.
bool colorWanted(ColorMode mode, int fd);

// TERM is unset, empty or "dumb": a terminal to send no control sequences.
bool plainTerminal();

}  // namespace sim
