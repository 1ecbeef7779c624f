// The shortcut file encoder against the field layout of the Shell Link format.
#include <gtest/gtest.h>

#include "posix/api/com.h"
#include "posix/shell/shell_link_file.h"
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
    fields.description = u"Link to Trawlix";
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
    // The target in the ANSI code page (1252 here) and in UTF-16, the description in UTF-16.
    struct Case {
        const char* target;
        std::u16string wideTarget;
        std::u16string description;
        uint32_t linkInfoHeaderSize;
        std::u16string wideInFile; // empty when the LinkInfo holds no UTF-16 path
    };
    const Case cases[] = {
        {"C:\\Trawlix\\readme.txt", u"C:\\Trawlix\\readme.txt", u"Link to Readme.txt file", 0x1C,
         u""},
        {"C:\\Programme\\Tr\xE4gheit\\a.exe", u"C:\\Programme\\Tr\u00E4gheit\\a.exe",
         u"S\u00FC\u00DF \U0001F577", 0x24, u"C:\\Programme\\Tr\u00E4gheit\\a.exe"},
        {"C:\\Trawlix\\Trawlix.exe", u"C:\\Trawlix\\Trawlix.exe", u"", 0x1C, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ShellLinkFields fields;
        fields.target = c.target;
        fields.wideTarget = c.wideTarget;
        fields.description = c.description;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeShellLink(fields, &bytes));
        ShellLinkView view;
        std::string what;
        ASSERT_TRUE(ReadShellLink(bytes, &view, &what)) << what;
        EXPECT_EQ(view.linkInfoHeaderSize, c.linkInfoHeaderSize);
        EXPECT_EQ(view.localBasePath, c.target);
        EXPECT_EQ(view.localBasePathWide, c.wideInFile);
        EXPECT_EQ(view.commonPathSuffix, "");
        EXPECT_EQ(view.name, c.description);
        EXPECT_EQ((view.linkFlags & kHasName) != 0, c.description.size() > 0);
        EXPECT_TRUE(view.endsAfterName);
    }
}

TEST(ShellLinkFile, RefusesADescriptionLongerThanTheFormatHolds) {
    ShellLinkFields fields;
    fields.target = "C:\\a.exe";
    fields.description.assign(0x10000, u'x');
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(EncodeShellLink(fields, &bytes));
    fields.description.pop_back();
    EXPECT_TRUE(EncodeShellLink(fields, &bytes));
}

} // namespace
