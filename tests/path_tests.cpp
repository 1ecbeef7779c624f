// Paths as the installer builds them, member names as it admits them, and Windows paths as the
// POSIX platform maps them onto a prefix.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/paths.h"
#include "common/windows_api.h"
#include "package/format/member_name.h"
#include "posix/files/windows_path.h"
#include "posix/machine/prefix.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(JoinPath, AddsExactlyOneBackslashAndNeverOverruns) {
    PathBuffer path;
    ASSERT_TRUE(JoinPath(path, "C:\\Trawlix", "readme.txt"));
    EXPECT_STREQ(path, "C:\\Trawlix\\readme.txt");
    ASSERT_TRUE(JoinPath(path, "C:\\", "readme.txt"));
    EXPECT_STREQ(path, "C:\\\\readme.txt");

    std::string dir(248, 'd');
    ASSERT_TRUE(JoinPath(path, dir.c_str(), "0123456789")); // 259 characters: fits
    EXPECT_EQ(strlen(path), 259u);
    EXPECT_FALSE(JoinPath(path, dir.c_str(), "0123456789a"));
    EXPECT_STREQ(path, "");
}

TEST(AppendPath, LeavesThePathAsItWasWhenTheTailDoesNotFit) {
    PathBuffer path;
    ASSERT_TRUE(CopyPath(path, std::string(250, 'p').c_str()));
    EXPECT_FALSE(AppendPath(path, "\\Trawlix.LNK"));
    EXPECT_EQ(std::string(path), std::string(250, 'p'));
    EXPECT_FALSE(CopyPath(path, std::string(260, 'p').c_str()));
}

TEST(MemberName, AdmitsOnlyBareWindowsFileNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"trawlix.exe", true},
        {"Read Me.txt", true},
        {".profile", true},
        {"a", true},
        {"nul.txt", false},
        {"Con", false},
        {"COM1", false},
        {"lpt9.log", false},
        {"COM0x", true},
        {"console", true},
        {"..", false},
        {".", false},
        // Windows opens no device for COM0 or LPT0, whatever some of its documentation said.
        {"COM0", true},
        {"lpt0.txt", true},
        {"Com9.x", false},
        {"LPT1 .txt", false},
        {"end.", false},
        {"end ", false},
        {"a\\b", false},
        {"a/b", false},
        {"c:x", false},
        {"a<b", false},
        {"a|b", false},
        {"a*", false},
        {"bell\a", false},
        {"del\x7f", false},
        {"", false},
    };
    for (const Case& c : cases) {
        char field[kNameSize] = {};
        strcpy(field, c.name);
        EXPECT_EQ(IsSafeMemberName(field), c.safe) << '"' << c.name << '"';
    }
    char full[kNameSize];
    memset(full, 'x', sizeof full);
    EXPECT_FALSE(IsSafeMemberName(full));
    full[31] = '\0';
    EXPECT_TRUE(IsSafeMemberName(full));
}

class Prefix : public ::testing::Test {
protected:
    TempDir scratch;
    std::string prefix = scratch.path() + "/prefix";
    void SetUp() override { setenv("WINEPREFIX", prefix.c_str(), 1); }
    void TearDown() override { unsetenv("WINEPREFIX"); }

    std::string Map(const char* path) {
        std::string host;
        DWORD error = 0;
        return MapWindowsPath(path, &host, &error) ? host : "error " + std::to_string(error);
    }
};

TEST_F(Prefix, IsCreatedWithTheDrivesWineGivesANewPrefix) {
    PrefixRoot();
    EXPECT_EQ(std::filesystem::read_symlink(prefix + "/dosdevices/c:"), "../drive_c");
    EXPECT_EQ(std::filesystem::read_symlink(prefix + "/dosdevices/z:"), "/");
    EXPECT_TRUE(std::filesystem::is_directory(prefix + "/drive_c"));
}

TEST_F(Prefix, MapsWindowsPathsOntoTheDrives) {
    PrefixRoot();
    std::string c = std::filesystem::canonical(prefix + "/drive_c").string();
    std::filesystem::create_directories(c + "/Program Files/Trawlix");
    WriteBytes(c + "/Program Files/Trawlix/trawlix.exe", {});
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    struct Case {
        const char* windows;
        std::string host;
    } cases[] = {
        {"C:\\Program Files\\Trawlix\\Trawlix.exe", c + "/Program Files/Trawlix/trawlix.exe"},
        {"c:/PROGRAM FILES/trawlix/New Dir", c + "/Program Files/Trawlix/New Dir"},
        {"C:\\Trawlix\\.\\sub\\..\\x.txt", c + "/Trawlix/x.txt"},
        {"C:\\..\\..\\etc", c + "/etc"},
        {"C:\\Trawlix. . \\", c + "/Trawlix"},
        {"C:\\", c},
        {"Z:\\tmp", "/tmp"},
        {"\\tmp\\x", "/tmp/x"},
        {"relative\\x", std::string(cwd) + "/relative/x"},
        {"Q:\\x", "error 3"},
        {"", "error 3"},
        {"\\\\server\\share\\x", "error 161"},
        {"C:\\a:b", "error 123"},
        {"C:\\Trawlix\\CON", "error 123"},
        {"C:\\Trawlix\\lpt1.txt", "error 123"},
        {"C:\\Trawlix\\COM0", c + "/Trawlix/COM0"},
        {"C:\\what?", "error 123"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Map(k.windows), k.host) << k.windows;
}

TEST_F(Prefix, GivesTheWindowsFormOfHostPaths) {
    PrefixRoot();
    std::string c = std::filesystem::canonical(prefix + "/drive_c").string();
    EXPECT_EQ(WindowsPathOf(c + "/Trawlix/setup.exe"), "C:\\Trawlix\\setup.exe");
    EXPECT_EQ(WindowsPathOf("/usr/bin/setup"), "Z:\\usr\\bin\\setup");
    EXPECT_EQ(WindowsPathOf(c), "C:\\");
}

TEST_F(Prefix, FileSystemCallsAnswerAsWindowsDoes) {
    PrefixRoot();
    std::string c = std::filesystem::canonical(prefix + "/drive_c").string();
    WIN32_FIND_DATAA found;
    EXPECT_EQ(FindFirstFileA("C:\\Trawlix", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateDirectoryA("C:\\Trawlix", nullptr), TRUE);
    EXPECT_EQ(CreateDirectoryA("C:\\TRAWLIX", nullptr), FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(CreateDirectoryA("C:\\missing\\Trawlix", nullptr), FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    HANDLE search = FindFirstFileA("c:\\trawlix", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(search);
    WriteBytes(c + "/plain", {});
    search = FindFirstFileA("C:\\Plain", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    search = FindFirstFileA("C:\\Tr*", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "Trawlix");
    FindClose(search);
    for (const char* none : {"C:\\Trawlix\\", "C:\\", "C:", ""})
        EXPECT_EQ(FindFirstFileA(none, &found), INVALID_HANDLE_VALUE) << none;

    EXPECT_EQ(DeleteFileA("C:\\PLAIN"), TRUE);
    EXPECT_FALSE(std::filesystem::exists(c + "/plain"));
    EXPECT_EQ(DeleteFileA("C:\\Trawlix"), FALSE);
    EXPECT_EQ(DeleteFileA("C:\\plain"), FALSE);
}

} // namespace
