// Fixed-size texts of the PC's 8-bit code page. No heap: a text is a length
// byte and its characters, passed by value; anything that would grow past
// the capacity is cut there.
#ifndef HDCPROBE_RUN_TEXT_H
#define HDCPROBE_RUN_TEXT_H

#include <stdint.h>

template <int Capacity>
struct BoundedText {
    uint8_t length;
    char chars[Capacity];

    constexpr BoundedText() : length(0), chars{} {}

    BoundedText(const char* s) : length(0), chars{} {  // NOLINT: implicit on purpose
        if (s == 0) return;
        while (length < Capacity && s[length] != 0) {
            chars[length] = s[length];
            ++length;
        }
    }

    template <int Other>
    BoundedText(const BoundedText<Other>& o) : length(0), chars{} {  // NOLINT
        int n = o.length < Capacity ? o.length : Capacity;
        for (int i = 0; i < n; ++i) chars[i] = o.chars[i];
        length = static_cast<uint8_t>(n);
    }

    // Character at a 0-based index; 0 beyond the end.
    char at(int i) const { return (i >= 0 && i < length) ? chars[i] : 0; }

    void append(char c) {
        if (length < Capacity) chars[length++] = c;
    }

    template <int Other>
    void append(const BoundedText<Other>& o) {
        for (int i = 0; i < o.length; ++i) append(o.chars[i]);
    }

    void append(const char* s) {
        if (s == 0) return;
        for (int i = 0; s[i] != 0; ++i) append(s[i]);
    }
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
