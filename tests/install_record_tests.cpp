// The install record as the uninstaller reads it: what the installer writes reads back whole, and
// anything else, however near, is not believed at all.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "package/extraction/install_record.h"
#include "uninstall/recorded_files.h"

namespace {

const std::vector<RecordedFile> kFiles = {
    {"trawlix.exe", 378368, 0x0123abcdu},
    {"empty.txt", 0, 0},
    {"Pr\xFC"
     "fung.txt",
     4294967295u, 0xffffffffu},
    {"a name with spaces.txt", 7, 0x80000000u},
};

// A record of lines as they stand, with its end line and checksum right.
std::string WithEnd(const std::string& body) {
    char end[32];
    snprintf(end, sizeof end, "end %08lx\r\n",
             static_cast<unsigned long>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return body + end;
}

TEST(InstallRecord, ReadsBackWhatTheInstallerWrites) {
    std::vector<InstalledFile> files;
    ASSERT_TRUE(ParseInstallRecord(FormatInstallRecord(kFiles), &files));
    ASSERT_EQ(files.size(), kFiles.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, kFiles[i].name);
        EXPECT_EQ(files[i].length, kFiles[i].length);
        EXPECT_EQ(files[i].crc, kFiles[i].crc);
        EXPECT_TRUE(files[i].checksummed);
    }
    EXPECT_EQ(FormatInstallRecord({{"form.txt", 1402, 0xabcdef01u}}),
              "trawlix installed files 1\r\nabcdef01 1402 form.txt\r\nend dd7d80c1\r\n");
    ASSERT_TRUE(ParseInstallRecord(FormatInstallRecord({}), &files));
    EXPECT_TRUE(files.empty());
}

TEST(InstallRecord, AnythingElseIsNotARecord) {
    const std::string header = kInstallRecordHeader;
    const std::string whole = FormatInstallRecord(kFiles);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"another version", WithEnd("trawlix installed files 2\r\n")},
        {"no header", WithEnd("00000000 1 a.txt\r\n")},
        {"checksum of the record wrong", whole.substr(0, whole.size() - 3) + "0\r\n"},
        {"a byte changed",
         [&] {
             std::string b = whole;
             b[40] ^= 1;
             return b;
         }()},
        {"bytes after the end line", whole + "x"},
        {"LF line ends", WithEnd("trawlix installed files 1\n00000000 1 a.txt\n")},
        {"upper-case digits", WithEnd(header + "0000000A 1 a.txt\r\n")},
        {"seven digits", WithEnd(header + "0000000 1 a.txt\r\n")},
        {"a leading zero", WithEnd(header + "00000000 01 a.txt\r\n")},
        {"a sign", WithEnd(header + "00000000 +1 a.txt\r\n")},
        {"a length past 32 bits", WithEnd(header + "00000000 4294967296 a.txt\r\n")},
        {"no length", WithEnd(header + "00000000  a.txt\r\n")},
        {"no name", WithEnd(header + "00000000 1 \r\n")},
        {"a name twice, case aside", WithEnd(header + "00000000 1 A.txt\r\n00000000 1 a.TXT\r\n")},
        {"a name of 32 characters",
         WithEnd(header + "00000000 1 " + std::string(32, 'n') + "\r\n")},
        {"a NUL in a name", WithEnd(header + std::string("00000000 1 a\0b\r\n", 16))},
    };
    for (size_t cut = 0; cut < whole.size(); cut += 7)
        cases.push_back({"cut short", whole.substr(0, cut)});
    // Names that would reach outside the install directory or are no file's, with every
    // checksum right: as the installer refuses them in a package.
    for (const char* name : {"..\\x", "C:\\windows\\x", "\\x", "../x", "x/y", "..", ".", "x.", "x ",
                             "c:x", "CON", "lpt1.txt", "a*b", "a?b",
                             "a\x7f"
                             "b",
                             "tab\there", "a\rb"})
        cases.push_back({name, FormatInstallRecord({{"form.txt", 1, 0}, {name, 1, 0}})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<InstalledFile> files = {{"left.txt", 1, false, 0}};
        EXPECT_FALSE(ParseInstallRecord(c.bytes, &files));
        EXPECT_TRUE(files.empty());
    }
}

} // namespace
