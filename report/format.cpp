/*
 * Turns numbers, memory bytes and ROM size bytes into report texts. Each function builds its Text
 * locally and returns it by value, so results can be joined with + in one output line. wordToHex
 * rests on longToHex, and romSizeText on decimalDigits, which strips through stripLeadingZeros.
 */
#include "report/format.h"

#include "machine/machine.h"

static const char hexDigits[] = "0123456789ABCDEF";

Text byteToHex(uint8_t value) {
    Text t;
    t.append(hexDigits[(value >> 4) & 0x0F]);
    t.append(hexDigits[value & 0x0F]);
    return t;
}

Text wordToHex(uint16_t value) { return longToHex(value, 4); }

Text longToHex(uint32_t value, uint8_t digits) {
    Text t;
    // Digits are stored by position from the right, so the length is set by hand. Higher digits
    // are dropped: 1234h with 2 digits gives "34".
    t.length = digits;
    for (int pos = digits - 1; pos >= 0; --pos) {
        t.chars[pos] = hexDigits[value & 0x0F];
        value >>= 4;
    }
    return t;
}

Text leftStr(const Text& text, int16_t count) {
    if (count <= 0) return Text();
    return textFromBytes(text.chars, count < text.length ? count : text.length);
}

Text rightStr(const Text& text, int16_t count) {
    if (count <= 0) return Text();
    if (count >= text.length) return text;
    return textFromBytes(text.chars + (text.length - count), count);
}

Text spaces(int16_t count) {
    Text t;
    for (int i = 0; i < count && i < 255; ++i) t.append(' ');
    return t;
}

Text memToString(uint16_t segment, uint16_t offset, int16_t count, uint8_t dots) {
    Text t;
    for (int i = 0; i < count && i < 255; ++i) {
        uint8_t b = readMemByte(segment, static_cast<uint16_t>(offset + i));
        if (dots == 1 && (b < 32 || b > 126)) b = '.';
        t.append(static_cast<char>(b));
    }
    return t;
}

Text decimalDigits(uint8_t value, uint8_t strip) {
    Text t;
    int rest = value;
    static const int weights[3] = {100, 10, 1};
    for (int i = 0; i < 3; ++i) {
        int digit = rest / weights[i];
        t.append(static_cast<char>('0' + digit));
        rest -= digit * weights[i];
    }
    // Unstripped, the text has three digits: 7 gives "007", and "7" once stripped.
    if (strip == 1) t = stripLeadingZeros(t);
    return t;
}

Text stripLeadingZeros(const Text& text) {
    if (text.length == 0) return Text();
    int first = 0;
    while (first < text.length && text.chars[first] == '0') ++first;
    // A text of zeros alone keeps one, so "000" becomes "0" and not an empty text.
    if (first == text.length) return Text("0");
    return textFromBytes(text.chars + first, text.length - first);
}

Text romSizeText(uint8_t sizeByte) {
    // Halving turns 512-byte units into KB: 5 gives 2, and its odd bit adds ".5", making "2.5 KB".
    Text t = decimalDigits(static_cast<uint8_t>(sizeByte >> 1), 1);
    if (sizeByte & 1) t.append(".5");
    t.append(" KB");
    return t;
}

Text longToDecimal(int32_t value) {
    char digits[12];
    int n = 0;
    // Work on the magnitude as unsigned so that the most negative value fits.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits come out lowest first, so they are appended from the end of the array. The body runs
    // once even for 0, which gives "0".
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Text t;
    if (value < 0) t.append('-');
    while (n > 0) t.append(digits[--n]);
    return t;
}
