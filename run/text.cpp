/*
 * Builds, joins and compares the fixed-size texts. Appending stops silently at the capacity, so a
 * joined text keeps its first 255 characters and loses the rest.
 */
#include "run/text.h"

void appendChars(char* chars, uint8_t& length, int capacity, const char* s) {
    if (s == 0) return;
    while (length < capacity && *s != 0) chars[length++] = *s++;
}

// Goes by n and not by a terminator, so zero bytes are copied too.
void appendBytes(char* chars, uint8_t& length, int capacity, const char* bytes, int n) {
    for (int i = 0; i < n && length < capacity; ++i) chars[length++] = bytes[i];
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
    // Running past the end of a fails here; a literal that is shorter than a fails at the final
    // length test.
    for (; b[i] != 0; ++i)
        if (i >= a.length || a.chars[i] != b[i]) return false;
    return i == a.length;
}
