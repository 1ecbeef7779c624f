#include "posix/text/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "posix/machine/code_page_setting.h"
#include "posix/machine/prefix.h"
#include "posix/text/utf16.h"

static_assert(sizeof(wchar_t) == sizeof(char32_t), "iconv's WCHAR_T is taken as UTF-32");

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string IconvName(UINT codePage) {
    return codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
}

// Converts as much of in as fits; gives the bytes made and what stopped it (0, or iconv's errno).
size_t Convert(iconv_t converter, const char* in, size_t inLength, void* out, size_t outLength,
               size_t* used, int* stop) {
    char* from = const_cast<char*>(in);
    char* to = static_cast<char*>(out);
    size_t outLeft = outLength;
    *stop = iconv(converter, &from, &inLength, &to, &outLeft) == size_t(-1) ? errno : 0;
    *used = size_t(from - in);
    if (*stop != 0 && *stop != E2BIG)
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return outLength - outLeft;
}

class CodePage {
public:
    // Null when iconv does not know the code page.
    static std::unique_ptr<CodePage> Open(UINT number) {
        iconv_t toChars = iconv_open("WCHAR_T", IconvName(number).c_str());
        if (toChars == iconv_t(-1))
            return nullptr;
        iconv_t fromChars = iconv_open(IconvName(number).c_str(), "WCHAR_T");
        if (fromChars == iconv_t(-1)) {
            iconv_close(toChars);
            return nullptr;
        }
        return std::unique_ptr<CodePage>(new CodePage(number, toChars, fromChars));
    }
    ~CodePage() {
        iconv_close(toChars_);
        iconv_close(fromChars_);
    }
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    UINT number() const { return number_; }

    std::u32string Decode(const char* text, size_t length) const {
        std::u32string chars;
        if (singleByte_) {
            for (size_t i = 0; i < length; ++i)
                chars.push_back(bytes_[static_cast<unsigned char>(text[i])]);
            return chars;
        }
        size_t at = 0;
        while (at < length) {
            wchar_t decoded[64];
            size_t used = 0;
            int stop = 0;
            size_t made =
                Convert(toChars_, text + at, length - at, decoded, sizeof decoded, &used, &stop);
            for (size_t i = 0; i < made / sizeof(wchar_t); ++i)
                chars.push_back(char32_t(decoded[i]));
            at += used;
            // A byte that begins no character of the code page, or one cut short by the end.
            if (stop == EILSEQ || stop == EINVAL) {
                chars.push_back(kReplacement);
                ++at;
            }
        }
        return chars;
    }

    // Whether every ASCII byte stands for its own character, so that text of them alone reads the
    // same in UTF-8.
    bool keepsAscii() const { return keepsAscii_; }

    std::string Encode(const std::u32string& chars) const {
        std::string text;
        for (char32_t c : chars) {
            if (singleByte_) {
                auto found = byteOf_.find(c);
                text.push_back(found != byteOf_.end() ? char(found->second) : '?');
                continue;
            }
            wchar_t one = wchar_t(c);
            char encoded[8];
            size_t used = 0;
            int stop = 0;
            size_t made = Convert(fromChars_, reinterpret_cast<const char*>(&one), sizeof one,
                                  encoded, sizeof encoded, &used, &stop);
            text.append(stop == 0 ? std::string(encoded, made) : std::string("?"));
        }
        return text;
    }

private:
    CodePage(UINT number, iconv_t toChars, iconv_t fromChars)
        : number_(number), toChars_(toChars), fromChars_(fromChars) {
        singleByte_ = true;
        for (int b = 0; b < 256; ++b) {
            char byte = char(b);
            wchar_t decoded[2];
            size_t used = 0;
            int stop = 0;
            size_t made = Convert(toChars_, &byte, 1, decoded, sizeof decoded, &used, &stop);
            // A byte that begins a longer sequence: the code page has characters of two bytes.
            if (stop == EINVAL)
                singleByte_ = false;
            bytes_[b] = made == sizeof(wchar_t) ? char32_t(decoded[0]) : char32_t(b);
            if (b < 0x80 && (stop != 0 || made != sizeof(wchar_t) || decoded[0] != wchar_t(b)))
                keepsAscii_ = false;
        }
        if (singleByte_)
            for (int b = 255; b >= 0; --b)
                byteOf_[bytes_[b]] = uint8_t(b);
    }

    UINT number_;
    iconv_t toChars_;
    iconv_t fromChars_;
    bool singleByte_ = true;
    bool keepsAscii_ = true;
    char32_t bytes_[256] = {};
    std::unordered_map<char32_t, uint8_t> byteOf_;
};

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// The code page of the prefix used last; iconv's converters are not shared between threads.
std::mutex guard;
std::string codePagePrefix;
std::unique_ptr<CodePage> codePage;

const CodePage& Current() {
    std::string prefix = ConfiguredPrefix();
    if (codePage == nullptr || prefix != codePagePrefix) {
        UINT named = MachineCodePage(prefix);
        UINT number = named > 0 ? named : kDefaultAnsiCodePage;
        std::unique_ptr<CodePage> opened = CodePage::Open(number);
        codePage = opened != nullptr ? std::move(opened) : CodePage::Open(kDefaultAnsiCodePage);
        codePagePrefix = prefix;
    }
    return *codePage;
}

} // namespace

UINT AnsiCodePage() {
    std::lock_guard<std::mutex> lock(guard);
    return Current().number();
}

std::u32string AnsiToChars(const char* text, size_t length) {
    std::lock_guard<std::mutex> lock(guard);
    return Current().Decode(text, length);
}

std::string CharsToAnsi(const std::u32string& chars) {
    std::lock_guard<std::mutex> lock(guard);
    return Current().Encode(chars);
}

std::string AnsiToUtf8(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(guard);
        if (Current().keepsAscii() && IsAscii(text))
            return text;
    }
    return CharsToUtf8(AnsiToChars(text));
}

std::string Utf8ToAnsi(const std::string& text) {
    return CharsToAnsi(Utf8ToChars(text));
}
