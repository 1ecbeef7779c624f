#include "tools/code_page.h"

#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <vector>

namespace {

// Decodes the UTF-8 sequence at text[*at], moving *at past it; false when it is not one.
bool NextCharacter(const std::string& text, size_t* at, char32_t* character) {
    unsigned char lead = (unsigned char)text[*at];
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    if (length == 0 || *at + length > text.size())
        return false;
    char32_t value = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = (unsigned char)text[*at + i];
        if ((next >> 6) != 2)
            return false;
        value = value << 6 | (next & 0x3f);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return false;
    *at += length;
    *character = value;
    return true;
}

// iconv_open loads a code page's tables under a lock that the whole process shares: opened
// afresh for every name, on many threads, the names would wait on one another. So each thread
// keeps the converters it has opened, one a code page and direction, for as long as it runs.
class OpenConverters {
public:
    OpenConverters() = default;
    OpenConverters(const OpenConverters&) = delete;
    OpenConverters& operator=(const OpenConverters&) = delete;
    ~OpenConverters() {
        for (const Entry& entry : entries_)
            if (entry.handle != iconv_t(-1))
                iconv_close(entry.handle);
    }

    // The thread's converter between UTF-8 and codePage, or iconv_t(-1) when iconv lacks it.
    iconv_t Get(unsigned codePage, bool toCodePage) {
        for (const Entry& entry : entries_)
            if (entry.codePage == codePage && entry.toCodePage == toCodePage)
                return entry.handle;
        std::string charset = "CP" + std::to_string(codePage);
        iconv_t handle = toCodePage ? iconv_open(charset.c_str(), "UTF-8")
                                    : iconv_open("UTF-8", charset.c_str());
        entries_.push_back({codePage, toCodePage, handle});
        return handle;
    }

private:
    struct Entry {
        unsigned codePage;
        bool toCodePage;
        iconv_t handle;
    };
    std::vector<Entry> entries_;
};

thread_local OpenConverters openConverters;

class Converter {
public:
    // A conversion that stopped at a character it refused leaves the state where it stopped,
    // so every use starts from the initial state.
    Converter(unsigned codePage, bool toCodePage)
        : handle_(openConverters.Get(codePage, toCodePage)) {
        if (ok())
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != iconv_t(-1); }

    // Converts what it can of [*in, *in + *left) onto out; the errno of the stop, or 0.
    int Convert(const char** in, size_t* left, std::string* out) {
        char buffer[256];
        while (*left > 0) {
            char* next = buffer;
            size_t room = sizeof buffer;
            size_t result = iconv(handle_, const_cast<char**>(in), left, &next, &room);
            out->append(buffer, size_t(next - buffer));
            if (result == size_t(-1) && errno != E2BIG)
                return errno;
        }
        char* next = buffer;
        size_t room = sizeof buffer;
        iconv(handle_, nullptr, nullptr, &next, &room);
        out->append(buffer, size_t(next - buffer));
        return 0;
    }

private:
    iconv_t handle_;
};

} // namespace

std::string CodePageCharset(unsigned codePage) {
    Converter probe(codePage, true);
    return probe.ok() ? "CP" + std::to_string(codePage) : std::string();
}

bool EncodeName(unsigned codePage, const std::string& text, std::string* encoded,
                std::string* problem) {
    for (size_t at = 0; at < text.size();) {
        char32_t ignored;
        if (!NextCharacter(text, &at, &ignored)) {
            *problem = "is not UTF-8 text";
            return false;
        }
    }
    Converter converter(codePage, true);
    if (!converter.ok()) {
        *problem = "code page " + std::to_string(codePage) + " is not known to iconv";
        return false;
    }
    encoded->clear();
    const char* in = text.data();
    size_t left = text.size();
    if (converter.Convert(&in, &left, encoded) == 0)
        return true;
    size_t at = size_t(in - text.data());
    size_t end = at;
    char32_t ignored;
    NextCharacter(text, &end, &ignored);
    *problem = "has \"" + text.substr(at, end - at) + "\", which code page " +
               std::to_string(codePage) + " can't hold (--code-page names the installer's)";
    return false;
}

std::string DecodeName(unsigned codePage, const char* bytes, size_t size) {
    std::string text;
    Converter converter(codePage, false);
    size_t start = 0;
    auto flush = [&](size_t end) {
        const char* in = bytes + start;
        size_t left = end - start;
        while (left > 0) {
            if (!converter.ok() || converter.Convert(&in, &left, &text) != 0) {
                text += '?';
                ++in;
                --left;
            }
        }
    };
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (c < 0x20 || c == 0x7f) {
            flush(i);
            text += '?';
            start = i + 1;
        }
    }
    flush(size);
    return text;
}

std::u32string FoldedName(const std::string& text) {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::u32string folded;
    for (size_t at = 0; at < text.size();) {
        char32_t character;
        if (!NextCharacter(text, &at, &character))
            return std::u32string(text.begin(), text.end());
        if (character < 0x80)
            character = character >= 'a' && character <= 'z' ? character - 32 : character;
        else if (utf8 != locale_t(0))
            character = char32_t(towupper_l(wint_t(character), utf8));
        folded += character;
    }
    return folded;
}
