// The shortcut file encoder against the field layout of the Shell Link format, and the UTF-8 to
// UTF-16 conversion the link path goes through.
#include <gtest/gtest.h>

#include "platform/api/com.h"
#include "platform/api/text.h"
#include "platform/shell/shell_link_file.h"
#include "platform/text/utf16.h"
#include "tests/support/shell_link_reader.h"

namespace {

void Le(std::vector<uint8_t>* out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

void Text(std::vector<uint8_t>* out, const std::string& text) {
    out->insert(out->end(), text.begin(), text.end());
}

TEST(ShellLinkFile, LaysOutHeaderLinkInfoAndName) {
    ShellLinkFields fields;
    fields.target = "C:\\Trawlix\\Trawlix.exe";
    fields.description = "Link to Trawlix";
    fields.fileAttributes = 0x20;
    fields.creationTime = 0x01C91515F2EEE9D0ull;
    fields.accessTime = 0x01C91515F2EEE9D1ull;
    fields.writeTime = 0x01C91515F2EEE9D2ull;
    fields.fileSize = 378368;
    fields.driveSerialNumber = 0x307A8A81;

    std::vector<uint8_t> expected;
    Le(&expected, 0x4C, 4);
    const uint8_t classId[] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    expected.insert(expected.end(), classId, classId + 16);
    Le(&expected, 0x2 | 0x4 | 0x80, 4); // HasLinkInfo, HasName, IsUnicode
    Le(&expected, 0x20, 4);
    Le(&expected, 0x01C91515F2EEE9D0ull, 8);
    Le(&expected, 0x01C91515F2EEE9D1ull, 8);
    Le(&expected, 0x01C91515F2EEE9D2ull, 8);
    Le(&expected, 378368, 4);
    Le(&expected, 0, 4); // icon index
    Le(&expected, 1, 4); // SW_SHOWNORMAL
    Le(&expected, 0, 2); // hot key
    Le(&expected, 0, 2); // reserved
    Le(&expected, 0, 4);
    Le(&expected, 0, 4);
    ASSERT_EQ(expected.size(), 76u);
    // LinkInfo: 28-byte header, a 17-byte VolumeID, the local path, an empty suffix.
    Le(&expected, 28 + 17 + 23 + 1, 4);
    Le(&expected, 28, 4);
    Le(&expected, 1, 4); // VolumeIDAndLocalBasePath
    Le(&expected, 28, 4);
    Le(&expected, 28 + 17, 4);
    Le(&expected, 0, 4);
    Le(&expected, 28 + 17 + 23, 4);
    Le(&expected, 17, 4);
    Le(&expected, 3, 4); // DRIVE_FIXED
    Le(&expected, 0x307A8A81, 4);
    Le(&expected, 16, 4);
    Le(&expected, 0, 1);
    Text(&expected, "C:\\Trawlix\\Trawlix.exe");
    Le(&expected, 0, 2);
    Le(&expected, 15, 2);
    for (char c : std::string("Link to Trawlix"))
        Le(&expected, uint8_t(c), 2);
    Le(&expected, 0, 4); // terminal block

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeShellLink(fields, &bytes));
    EXPECT_EQ(bytes, expected);
}

TEST(ShellLinkFile, ReadsBackWhatWasGiven) {
    struct Case {
        const char* target;
        const char* description;
        uint32_t linkInfoHeaderSize;
        std::u16string wideTarget; // empty when the LinkInfo holds no UTF-16 path
        std::u16string name;
    };
    const Case cases[] = {
        {"C:\\Trawlix\\readme.txt", "Link to Readme.txt file", 0x1C, u"",
         u"Link to Readme.txt file"},
        {"C:\\Programme\\Tr\xC3\xA4gheit\\a.exe", "S\xC3\xBC\xC3\x9F \xF0\x9F\x95\xB7", 0x24,
         u"C:\\Programme\\Tr\u00E4gheit\\a.exe", u"S\u00FC\u00DF \U0001F577"},
        {"C:\\Trawlix\\Trawlix.exe", "", 0x1C, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ShellLinkFields fields;
        fields.target = c.target;
        fields.description = c.description;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeShellLink(fields, &bytes));
        ShellLinkView view;
        std::string what;
        ASSERT_TRUE(ReadShellLink(bytes, &view, &what)) << what;
        EXPECT_EQ(view.linkInfoHeaderSize, c.linkInfoHeaderSize);
        EXPECT_EQ(view.localBasePath, c.target);
        EXPECT_EQ(view.localBasePathWide, c.wideTarget);
        EXPECT_EQ(view.commonPathSuffix, "");
        EXPECT_EQ(view.name, c.name);
        EXPECT_EQ((view.linkFlags & kHasName) != 0, c.name.size() > 0);
        EXPECT_TRUE(view.endsAfterName);
    }
}

TEST(ShellLinkFile, RefusesTextItCannotEncode) {
    ShellLinkFields badTarget;
    badTarget.target = "C:\\\xFF.exe";
    ShellLinkFields longName;
    longName.target = "C:\\a.exe";
    longName.description.assign(0x10000, 'x');
    for (const ShellLinkFields& fields : {badTarget, longName}) {
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(EncodeShellLink(fields, &bytes));
    }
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
        int result = MultiByteToWideChar(CP_ACP, c.flags, c.text.c_str(), c.length,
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

TEST(Utf16ToUtf8, RoundTripsAndRefusesLoneSurrogates) {
    std::string text;
    EXPECT_TRUE(Utf16ToUtf8(u"C:\\Tr\u00E4\u20AC\U0001F577", &text));
    EXPECT_EQ(text, "C:\\Tr\xC3\xA4\xE2\x82\xAC\xF0\x9F\x95\xB7");
    const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_FALSE(Utf16ToUtf8(loneHigh, &text));
    EXPECT_FALSE(Utf16ToUtf8(loneLow, &text));
}

} // namespace
