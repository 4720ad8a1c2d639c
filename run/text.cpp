#include "run/text.h"

Text textFromBytes(const char* bytes, int n) {
    Text t;
    for (int i = 0; i < n; ++i) t.append(bytes[i]);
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
