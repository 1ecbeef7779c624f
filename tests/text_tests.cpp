// Text between the installer's ANSI strings, UTF-16 and the host: the machine's code page as the
// prefix's registry names it, the one UTF-16 codec, and letter case as names disregard it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "posix/api/multi_byte.h"
#include "posix/text/case_fold.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"
#include "tests/support/test_machine.h"

namespace {

TEST(AnsiCodePage, IsWhatThePrefixsRegistryNamesElse1252) {
    struct Case {
        const char* acp; // nullptr: the prefix has no registry
        UINT codePage;
        std::string ansi;
        std::string utf8;     // what the ANSI text is
        std::string backFrom; // UTF-8 that goes to the code page...
        std::string back;     // ...as this
    };
    const Case cases[] = {
        {nullptr, 1252,
         "C:\\Pr\xFC"
         "fung",
         "C:\\Prüfung", "C:\\Проверка", "C:\\????????"},
        {"1252", 1252, "\x80\xC4\xE4\x9F", "€ÄäŸ", "€ÄäŸ", "\x80\xC4\xE4\x9F"},
        // Bytes 1252 leaves undefined stand for the C1 controls, both ways.
        {"1252", 1252, "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D",
         "\u0081\u009D\u0080", "\x81\x9D?"},
        {"1251", 1251, "C:\\\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0", "C:\\Проверка", "Prüfung Я",
         "Pr?fung \xDF"},
        {"932", 932, "\x82\xA0\x93\xFA", "あ日", "あ€", "\x82\xA0?"},
        // A lead byte with nothing after it.
        {"932", 932, "a\x82", "a\uFFFD", "", ""},
        {"65001", 65001, "Pr\xC3\xBC", "Prü", "Проверка", "Проверка"},
        // EBCDIC, whose ASCII bytes are other characters.
        {"500", 500, "Ab\\", "\u00A0\u00C2*", "Ab", "\xC1\x82"},
        // A value Windows would not hold, or a code page iconv does not know: 1252.
        {"garbage", 1252, "\xFC", "ü", "я", "?"},
        {"9", 1252, "\xFC", "ü", "я", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acp != nullptr ? c.acp : "no registry");
        TestMachine machine;
        if (c.acp != nullptr)
            machine.SetAnsiCodePage(c.acp);
        EXPECT_EQ(AnsiCodePage(), c.codePage);
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
        EXPECT_EQ(Utf8ToAnsi(c.backFrom), c.back);
    }
}

TEST(AnsiCodePage, MultiByteToWideCharTakesTheMachinesCodePage) {
    TestMachine machine;
    machine.SetAnsiCodePage("1251");
    WCHAR wide[16];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xDF\xFF", -1, wide, 16), 3);
    EXPECT_EQ(std::u16string(wide), u"Яя");
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xD0\xAF", -1, wide, 16), 2);
    EXPECT_EQ(std::u16string(wide), u"Я");
}

TEST(MultiByteToWideChar, ConvertsAsWindowsDoes) {
    struct Case {
        const char* name;
        std::string text;
        int length; // -1: up to and with the terminator
        DWORD flags;
        int wideCount;
        int result;
        std::u16string wide; // what lands in the buffer, terminator included when written
        DWORD error;         // the last error when result is 0
    };
    const Case cases[] = {
        {"ascii with terminator", "C:\\a", -1, 0, 260, 5, std::u16string(u"C:\\a", 5), 0},
        {"counted, no terminator", "abc", 2, 0, 260, 2, u"ab", 0},
        {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x95\xB7", -1, 0, 260, 5,
         std::u16string(u"\u00E4\u20AC\U0001F577", 5), 0},
        {"size asked for", "\xF0\x9F\x95\xB7", -1, 0, 0, 3, u"", 0},
        {"exactly fits", "abc", -1, 0, 4, 4, std::u16string(u"abc", 4), 0},
        {"one short", "abc", -1, 0, 3, 0, u"", ERROR_INSUFFICIENT_BUFFER},
        {"malformed replaced part by part", "a\xC3(\xED\xA0\x80\xF0\x9F", -1, 0, 260, 8,
         std::u16string(u"a\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD", 8), 0},
        {"malformed refused", "a\xC0\xAF", -1, MB_ERR_INVALID_CHARS, 260, 0, u"",
         ERROR_NO_UNICODE_TRANSLATION},
        {"zero length", "abc", 0, 0, 260, 0, u"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR buffer[260];
        std::fill(buffer, buffer + 260, WCHAR(0x55AA));
        SetLastError(0);
        int result = MultiByteToWideChar(CP_UTF8, c.flags, c.text.c_str(), c.length,
                                         c.wideCount > 0 ? buffer : nullptr, c.wideCount);
        EXPECT_EQ(result, c.result);
        if (result == 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        if (c.wideCount > 0 && result > 0) {
            EXPECT_EQ(std::u16string(buffer, size_t(result)), c.wide);
        }
        if (c.wideCount > 0 && result == 0) {
            EXPECT_EQ(buffer[0], 0) << "a failed conversion leaves an empty string";
        }
    }
}

// A name to save is refused with a lone surrogate; a stored value read back has U+FFFD there.
TEST(Utf16ToUtf8, RefusesOrReplacesLoneSurrogatesAsTheCallerAsks) {
    struct Case {
        std::u16string wide;
        bool converts; // strict
        std::string lenient;
    };
    const Case cases[] = {
        {u"C:\\Tr\u00E4\u20AC\U0001F577", true, "C:\\Tr\xC3\xA4\xE2\x82\xAC\xF0\x9F\x95\xB7"},
        {std::u16string(u"a\0b", 3), true, std::string("a\0b", 3)},
        {std::u16string{u'a', char16_t(0xD83D), u'b'}, false,
         "a\xEF\xBF\xBD"
         "b"},
        {std::u16string{char16_t(0xDC00)}, false, "\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xD83D)}, false, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(Utf16ToUtf8(c.wide.data(), c.wide.size(), true, &text), c.converts);
        if (c.converts) {
            EXPECT_EQ(text, c.lenient);
        }
        ASSERT_TRUE(Utf16ToUtf8(c.wide.data(), c.wide.size(), false, &text));
        EXPECT_EQ(text, c.lenient);
        std::u16string back;
        ASSERT_TRUE(Utf8ToUtf16(text.data(), text.size(), true, &back));
        if (c.converts) {
            EXPECT_EQ(back, c.wide);
        }
    }
}

TEST(FoldCase, MatchesEveryLetterOfTheCodePagesNotOnlyAscii) {
    const std::pair<char32_t, char32_t> same[] = {{U'a', U'A'},           {U'\u00FC', U'\u00DC'},
                                                  {U'\u044F', U'\u042F'}, {U'\u00FF', U'\u0178'},
                                                  {U'\u0161', U'\u0160'}, {U'\u03C9', U'\u03A9'}};
    for (const auto& [lower, upper] : same)
        EXPECT_EQ(FoldCase(lower), FoldCase(upper)) << std::hex << unsigned(lower);
    const std::pair<char32_t, char32_t> different[] = {
        {U'a', U'b'}, {U'\u00FC', U'u'}, {U'\u044F', U'\u0430'}, {U'1', U'!'}};
    for (const auto& [a, b] : different)
        EXPECT_NE(FoldCase(a), FoldCase(b)) << std::hex << unsigned(a);
}

} // namespace
