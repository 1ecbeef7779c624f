#include "posix/text/utf16.h"

namespace {

const char32_t kReplacement = 0xFFFD;

// The scalar value of the sequence at text[*at], advancing *at past it; -1 when malformed, with
// *at on the first byte that can't continue it, so each maximal bad part is replaced once.
long DecodeOne(const unsigned char* text, size_t length, size_t* at) {
    unsigned char lead = text[*at];
    ++*at;
    if (lead < 0x80)
        return lead;
    int trail;
    long value;
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int i = 0; i < trail; ++i) {
        if (*at >= length || text[*at] < low || text[*at] > high)
            return -1;
        value = (value << 6) | (text[*at] & 0x3F);
        ++*at;
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

// Decodes UTF-8; false at the first malformed sequence when strict.
bool DecodeUtf8(const char* text, size_t length, bool strict, std::u32string* chars) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    chars->clear();
    size_t at = 0;
    while (at < length) {
        long value = DecodeOne(bytes, length, &at);
        if (value < 0 && strict)
            return false;
        chars->push_back(value < 0 ? kReplacement : char32_t(value));
    }
    return true;
}

bool DecodeUtf16(const char16_t* wide, size_t length, bool strict, std::u32string* chars) {
    chars->clear();
    for (size_t i = 0; i < length; ++i) {
        char32_t value = wide[i];
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (value >= 0xD800 && value <= 0xDFFF) {
            if (strict)
                return false;
            value = kReplacement;
        }
        chars->push_back(value);
    }
    return true;
}

char32_t Scalar(char32_t value) {
    return (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF ? kReplacement : value;
}

} // namespace

bool Utf8ToUtf16(const char* text, size_t length, bool strict, std::u16string* wide) {
    std::u32string chars;
    if (!DecodeUtf8(text, length, strict, &chars))
        return false;
    *wide = CharsToUtf16(chars);
    return true;
}

bool Utf16ToUtf8(const char16_t* wide, size_t length, bool strict, std::string* text) {
    std::u32string chars;
    if (!DecodeUtf16(wide, length, strict, &chars))
        return false;
    *text = CharsToUtf8(chars);
    return true;
}

std::u32string Utf8ToChars(const std::string& text) {
    std::u32string chars;
    DecodeUtf8(text.data(), text.size(), false, &chars);
    return chars;
}

std::string CharsToUtf8(const std::u32string& chars) {
    std::string text;
    for (char32_t c : chars) {
        char32_t value = Scalar(c);
        if (value < 0x80) {
            text.push_back(char(value));
        } else if (value < 0x800) {
            text.push_back(char(0xC0 | (value >> 6)));
            text.push_back(char(0x80 | (value & 0x3F)));
        } else if (value < 0x10000) {
            text.push_back(char(0xE0 | (value >> 12)));
            text.push_back(char(0x80 | ((value >> 6) & 0x3F)));
            text.push_back(char(0x80 | (value & 0x3F)));
        } else {
            text.push_back(char(0xF0 | (value >> 18)));
            text.push_back(char(0x80 | ((value >> 12) & 0x3F)));
            text.push_back(char(0x80 | ((value >> 6) & 0x3F)));
            text.push_back(char(0x80 | (value & 0x3F)));
        }
    }
    return text;
}

std::u16string CharsToUtf16(const std::u32string& chars) {
    std::u16string wide;
    for (char32_t c : chars) {
        char32_t value = Scalar(c);
        if (value >= 0x10000) {
            value -= 0x10000;
            wide.push_back(char16_t(0xD800 + (value >> 10)));
            wide.push_back(char16_t(0xDC00 + (value & 0x3FF)));
        } else {
            wide.push_back(char16_t(value));
        }
    }
    return wide;
}
