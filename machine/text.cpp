#include "machine/text.h"

void appendChars(char* chars, uint8_t& length, int capacity, const char* s) {
    if (s == 0) return;
    // The length is kept aside until the end: a store into chars could
    // otherwise be taken to change it, and it would be read back at every
    // character.
    char* out = chars + length;
    char* end = chars + capacity;
    while (out < end && *s != 0) *out++ = *s++;
    length = static_cast<uint8_t>(out - chars);
}

void appendBytes(char* chars, uint8_t& length, int capacity, const char* bytes, int n) {
    if (n > capacity - length) n = capacity - length;
    char* out = chars + length;
    for (int i = 0; i < n; ++i) *out++ = bytes[i];
    length = static_cast<uint8_t>(out - chars);
}

Text textFromBytes(const char* bytes, int n) {
    Text t;
    appendBytes(t.chars, t.length, 255, bytes, n);
    return t;
}

Text operator+(const Text& a, const Text& b) {
    Text t = a;
    t.append(b);
    return t;
}

Text operator+(const Text& a, const char* b) {
    Text t = a;
    t.append(b);
    return t;
}

Text operator+(const char* a, const Text& b) {
    Text t(a);
    t.append(b);
    return t;
}

bool textEquals(const Text& a, const Text& b) {
    if (a.length != b.length) return false;
    for (int i = 0; i < a.length; ++i)
        if (a.chars[i] != b.chars[i]) return false;
    return true;
}

bool textEquals(const Text& a, const char* b) {
    // Compared as a text, so a longer literal never equals a cut one.
    int i = 0;
    for (; b[i] != 0; ++i)
        if (i >= a.length || a.chars[i] != b[i]) return false;
    return i == a.length;
}
