/*
 * Writes bytes to host descriptors and makes file names fit to print. The note of an unfinished
 * terminal line is one signal-safe variable: ordinary output sets or clears it, and the keyboard's
 * signal handler uses it up through endTerminalLine. The name functions share one UTF-8 check,
 * which lets a wholly printable name through and has the others escaped piece by piece.
 */
#include "sim/hostio.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "sim/keyboard.h"

namespace sim {

bool writeAll(int fd, const char* bytes, size_t n, std::string& reason, int* error, size_t* written) {
    size_t done = 0;
    if (written) *written = 0;
    while (done < n) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // errno is copied before strerror, which may change it. A write that returns 0 sets no
            // errno, so the error given is 0.
            int e = w < 0 ? errno : 0;
            reason = w < 0 ? std::strerror(e) : "nothing written";
            if (error) *error = e;
            return false;
        }
        done += static_cast<size_t>(w);
        // Brought up to date after each partial write, so that on a failure the caller still
        // learns how much landed.
        if (written) *written = done;
    }
    return true;
}

// The terminal goes first because death by a signal runs no atexit handlers or destructors. The
// fallback status 141 is 128 + 13, as a shell reports SIGPIPE.
void endByClosedPipe() {
    Keyboard::restoreTerminal();
    raiseWithDefaultAction(SIGPIPE);
    std::_Exit(141);  // SIGPIPE cannot be caught here, but be sure
}

namespace {

// The descriptor whose last line is unfinished, or -1 for none.
volatile sig_atomic_t unfinishedLineFd = -1;

}  // namespace

void noteTerminalOutput(int fd, const std::string& text) {
    // Colour and erase sequences move no cursor to a new line; what
    // follows the last line end decides.
    size_t from = text.find_last_of("\r\n");
    // 0 now means that the text has no line end; "ab\n" gives 3, its size, so nothing is left to
    // scan.
    from = from == std::string::npos ? 0 : from + 1;
    bool printed = false;
    for (size_t i = from; i < text.size() && !printed; ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            // Stops on the sequence's final byte, which the loop's own ++i then passes.
            i += 2;
            while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
        } else {
            printed = true;
        }
    }
    // Text of escape sequences alone, with no line end, leaves the note as it was.
    if (printed)
        unfinishedLineFd = fd;
    else if (from > 0 && unfinishedLineFd == fd)
        unfinishedLineFd = -1;
}

void endTerminalLine() {
    const int fd = unfinishedLineFd;
    if (fd < 0) return;
    // Cleared before the write, so a repeated call adds no second line end.
    unfinishedLineFd = -1;
    ssize_t ignored = ::write(fd, "\n", 1);
    (void)ignored;
}

namespace {

// Length of the printable UTF-8 character at s[i], or 0 for a control
// character (C0, DEL, C1) or a byte that begins no valid character.
size_t printableAt(const std::string& s, size_t i) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // The mask keeps the lead byte's payload bits: C3 A9 gives 3, then 3 << 6 | 29h = E9h.
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const uint8_t b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (E0 80 AF decodes to 2Fh, below 800h), surrogates and C1 controls.
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F)) return 0;
    return n;
}

bool plain(const std::string& name) {
    for (size_t i = 0; i < name.size();) {
        const size_t n = printableAt(name, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string shownName(const std::string& name) {
    if (plain(name)) return name;
    std::string out = "\"";
    for (size_t i = 0; i < name.size();) {
        const size_t n = printableAt(name, i);
        const char c = name[i];
        if (n > 0 && c != '"' && c != '\\') {
            out.append(name, i, n);
            i += n;
            continue;
        }
        // The two strings run in parallel. NUL is kept from strchr, which would match the
        // terminator.
        static const char from[] = "\a\b\t\n\v\f\r\"\\", to[] = "abtnvfr\"\\";
        const char* e = c != 0 ? std::strchr(from, c) : nullptr;
        if (e != nullptr) {
            out += '\\';
            out += to[e - from];
        } else {
            char octal[5];
            // Always three digits, so a digit that follows in the name cannot join the escape.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<uint8_t>(c));
            out += octal;
        }
        ++i;
    }
    return out + "\"";
}

std::string quotedName(const std::string& name) { return plain(name) ? "'" + name + "'" : shownName(name); }

}  // namespace sim
