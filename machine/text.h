// Fixed-size texts of the PC's 8-bit code page. No heap: a text is a length
// byte and its characters, passed by value; anything that would grow past
// the capacity is cut there.
#ifndef HDCPROBE_MACHINE_TEXT_H
#define HDCPROBE_MACHINE_TEXT_H

#include <stdint.h>

#include "machine/portable.h"

// Appends to a text's characters, cut at its capacity. Out of line, so
// that a text made at a call site costs a call rather than a copy loop.
void appendChars(char* chars, uint8_t& length, int capacity, const char* s);
void appendBytes(char* chars, uint8_t& length, int capacity, const char* bytes, int n);

template <int Capacity>
struct BoundedText {
    uint8_t length;
    char chars[Capacity];

    PROBE_CONSTEXPR BoundedText() : length(0) PROBE_ZEROED(chars) {}

    BoundedText(const char* s) : length(0) PROBE_ZEROED(chars) {  // NOLINT: implicit on purpose
        appendChars(chars, length, Capacity, s);
    }

    template <int Other>
    BoundedText(const BoundedText<Other>& o) : length(0) PROBE_ZEROED(chars) {  // NOLINT
        appendBytes(chars, length, Capacity, o.chars, o.length);
    }

    // Character at a 0-based index; 0 beyond the end.
    char at(int i) const { return (i >= 0 && i < length) ? chars[i] : 0; }

    void append(char c) {
        if (length < Capacity) chars[length++] = c;
    }

    template <int Other>
    void append(const BoundedText<Other>& o) {
        appendBytes(chars, length, Capacity, o.chars, o.length);
    }

    void append(const char* s) { appendChars(chars, length, Capacity, s); }
};

// The program-wide text: at most 255 characters.
typedef BoundedText<255> Text;

// Builds a text from the first n bytes of a buffer (zero bytes included).
Text textFromBytes(const char* bytes, int n);

Text operator+(const Text& a, const Text& b);
Text operator+(const Text& a, const char* b);
Text operator+(const char* a, const Text& b);

bool textEquals(const Text& a, const Text& b);
bool textEquals(const Text& a, const char* b);

inline bool operator==(const Text& a, const Text& b) { return textEquals(a, b); }
inline bool operator==(const Text& a, const char* b) { return textEquals(a, b); }
inline bool operator!=(const Text& a, const Text& b) { return !textEquals(a, b); }
inline bool operator!=(const Text& a, const char* b) { return !textEquals(a, b); }

#endif
