// Windows names meet a case-sensitive host: a name must find the file of the same name in any
// letter case, however the directory's listing came about, including files the run made itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "posix/api/file_system.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"

namespace {

class FileMapping : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("WINEPREFIX", prefix.path().c_str(), 1);
        app = prefix.path() + "/drive_c/app";
        std::filesystem::create_directories(app);
    }

    // Writes text to a Windows path through the platform, as the installer does.
    void Put(const char* windowsPath, const std::string& text) {
        FILE* file = OpenStream(windowsPath, "wb");
        ASSERT_NE(file, nullptr) << windowsPath;
        fputs(text.c_str(), file);
        fclose(file);
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(app))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Another program changes the directory; the new modification time stands for time passing.
    void ChangeBehindTheRun(const std::string& name) {
        WriteBytes(app + "/" + name, TextBytes("old"));
        timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, app.c_str(), times, 0), 0);
    }

    TempDir prefix;
    std::string app;
};

TEST_F(FileMapping, ANameReachesTheFileOfAnyCase) {
    WriteBytes(app + "/README.TXT", TextBytes("old"));
    Put("C:\\app\\first.txt", "1");
    Put("C:\\app\\readme.txt", "new");
    Put("C:\\app\\Trawlix.exe", "exe");
    Put("C:\\app\\TRAWLIX.EXE", "exe, again");
    ChangeBehindTheRun("LICENSE.TXT");
    Put("C:\\app\\license.txt", "licence");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"LICENSE.TXT", "README.TXT", "Trawlix.exe", "first.txt"}));
    EXPECT_EQ(ReadBytes(app + "/README.TXT"), TextBytes("new"));
    EXPECT_EQ(ReadBytes(app + "/Trawlix.exe"), TextBytes("exe, again"));
    EXPECT_EQ(ReadBytes(app + "/LICENSE.TXT"), TextBytes("licence"));
}

TEST_F(FileMapping, ARemovedOrMadeNameIsSeenAtOnce) {
    Put("C:\\app\\Trawlix.exe", "exe");
    ASSERT_TRUE(DeleteFileA("C:\\app\\TRAWLIX.EXE"));
    Put("C:\\app\\trawlix.exe", "exe");
    ASSERT_TRUE(CreateDirectoryA("C:\\app\\Help", nullptr));
    Put("C:\\app\\HELP\\index.htm", "help");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Help", "trawlix.exe"}));
    EXPECT_EQ(ReadBytes(app + "/Help/index.htm"), TextBytes("help"));
}

} // namespace
