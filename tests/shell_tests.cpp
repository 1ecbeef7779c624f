// Special folders as a Wine prefix lays them out, and the file operations the shortcut step uses.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/windows_api.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const char kStartMenu[] = "AppData/Roaming/Microsoft/Windows/Start Menu";

// The folder's Windows path through both calls, or "<failed: hr>" when the lookup fails.
std::string LookUp(int folder) {
    LPITEMIDLIST list = nullptr;
    HRESULT result = SHGetSpecialFolderLocation(nullptr, folder, &list);
    if (FAILED(result)) {
        EXPECT_EQ(list, nullptr);
        char text[32];
        snprintf(text, sizeof text, "<failed: %08X>", unsigned(result));
        return text;
    }
    char path[MAX_PATH];
    BOOL found = SHGetPathFromIDListA(list, path);
    CoTaskMemFree(list);
    return found ? std::string(path) : std::string("<no path>");
}

TEST(SpecialFolders, AreTheUsersWineFoldersMadeWhenMissing) {
    TestMachine machine;
    struct Case {
        int folder;
        const char* windowsPath;
        std::string hostPath;
    };
    const Case cases[] = {
        {CSIDL_DESKTOP, "C:\\users\\tester\\Desktop", "users/tester/Desktop"},
        {CSIDL_STARTMENU, "C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
         std::string("users/tester/") + kStartMenu},
        {CSIDL_PROGRAMS,
         "C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
         std::string("users/tester/") + kStartMenu + "/Programs"},
        {0x0005, "<failed: 80070057>", ""}, // CSIDL_PERSONAL is not provided
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowsPath);
        EXPECT_EQ(LookUp(c.folder), c.windowsPath);
        if (!c.hostPath.empty()) {
            EXPECT_TRUE(fs::is_directory(machine.OnDriveC(c.hostPath)));
        }
    }
    EXPECT_TRUE(fs::is_empty(machine.home())) << "nothing lands in the home";
}

TEST(SpecialFolders, ReuseFoldersOfAnotherCase) {
    TestMachine machine;
    fs::create_directories(machine.OnDriveC("Users/tester/appdata/roaming/microsoft/windows"));
    EXPECT_EQ(LookUp(CSIDL_PROGRAMS),
              "C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
    EXPECT_EQ(std::distance(fs::directory_iterator(machine.OnDriveC("")), {}), 1);
    EXPECT_TRUE(fs::is_directory(
        machine.OnDriveC("Users/tester/appdata/roaming/microsoft/windows/Start Menu/Programs")));
}

TEST(SpecialFolders, FollowADesktopLinkAndRefuseOneToNothing) {
    TestMachine machine;
    fs::create_directories(machine.OnDriveC("users/tester"));
    std::string desktop = machine.OnDriveC("users/tester/Desktop");
    fs::create_directory_symlink(machine.home() + "/Desktop", desktop);
    // A link to nothing: the lookup fails rather than making folders at the far end.
    EXPECT_EQ(LookUp(CSIDL_DESKTOP), "<failed: 80070003>");
    EXPECT_FALSE(fs::exists(machine.home() + "/Desktop"));

    fs::create_directory(machine.home() + "/Desktop");
    EXPECT_EQ(LookUp(CSIDL_DESKTOP), "C:\\users\\tester\\Desktop");
    FILE* file = OpenStream("C:\\users\\tester\\Desktop\\probe.txt", "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_TRUE(fs::exists(machine.home() + "/Desktop/probe.txt"));
    EXPECT_TRUE(fs::is_symlink(desktop));
}

TEST(SpecialFolders, GiveNoPathThatDoesNotFit) {
    TestMachine machine(std::string(200, 'u'));
    EXPECT_EQ(LookUp(CSIDL_DESKTOP), "C:\\users\\" + std::string(200, 'u') + "\\Desktop");
    EXPECT_EQ(LookUp(CSIDL_PROGRAMS), "<no path>");
    char path[MAX_PATH] = "stale";
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_STREQ(path, "");
}

TEST(SpecialFolders, TakeTheAccountNameWithoutUser) {
    TestMachine machine;
    unsetenv("USER");
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(LookUp(CSIDL_DESKTOP), std::string("C:\\users\\") + account->pw_name + "\\Desktop");
}

TEST(FileOperations, GiveTheResultsTheShortcutStepRelies) {
    TestMachine machine;
    fs::create_directories(machine.OnDriveC("links/folder"));
    std::ofstream(machine.OnDriveC("links/Trawlix.lnk")) << "old";
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        BOOL result;
        DWORD error;
    };
    const Case cases[] = {
        {"delete of another case", [] { return DeleteFileA("C:\\links\\TRAWLIX.LNK"); }, TRUE, 0},
        {"delete of nothing", [] { return DeleteFileA("C:\\links\\Trawlix.lnk"); }, FALSE,
         DWORD(ERROR_FILE_NOT_FOUND)},
        {"delete in no folder", [] { return DeleteFileA("C:\\none\\Trawlix.lnk"); }, FALSE,
         DWORD(ERROR_PATH_NOT_FOUND)},
        {"delete of a folder", [] { return DeleteFileA("C:\\links\\folder"); }, FALSE,
         DWORD(ERROR_ACCESS_DENIED)},
        {"new folder", [&] { return CreateDirectoryA("C:\\links\\Trawlix", &security); }, TRUE, 0},
        {"folder again, other case",
         [&] { return CreateDirectoryA("C:\\LINKS\\trawlix", &security); }, FALSE,
         DWORD(ERROR_ALREADY_EXISTS)},
        {"folder in no folder", [&] { return CreateDirectoryA("C:\\none\\Trawlix", &security); },
         FALSE, DWORD(ERROR_PATH_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(c.call(), c.result);
        if (!c.result) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    EXPECT_FALSE(fs::exists(machine.OnDriveC("links/Trawlix.lnk")));
    EXPECT_TRUE(fs::is_directory(machine.OnDriveC("links/Trawlix")));
}

} // namespace
