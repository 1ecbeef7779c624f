// Windows names meet a case-sensitive host: a name must find the file of the same name in any
// letter case, however the directory's listing came about, including files the run made itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "posix/api/file_system.h"
#include "posix/api/kernel_object.h"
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

DWORD CreateNew(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return error;
}

// Threads creating files at once in a directory the run found: each still meets a name of any
// case that was there, and once they are done, a change behind the run is seen again.
TEST_F(FileMapping, FilesCreatedOnSeveralThreadsAtOnceStillMeetEveryName) {
    WriteBytes(app + "/README.TXT", TextBytes("old"));
    Put("C:\\app\\first.txt", "1");
    std::vector<std::thread> threads;
    std::vector<int> refused(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &refused] {
            for (int i = 0; i < 200; ++i) {
                std::string name = "C:\\app\\t" + std::to_string(t) + "-" + std::to_string(i);
                if (CreateNew(name) != ERROR_SUCCESS)
                    ++refused[t];
                if (CreateNew("C:\\app\\readme.txt") != ERROR_FILE_EXISTS)
                    ++refused[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(refused, std::vector<int>(8, 0));
    EXPECT_EQ(Names().size(), 2u + 8 * 200);
    ChangeBehindTheRun("LICENSE.TXT");
    EXPECT_EQ(CreateNew("C:\\app\\license.txt"), DWORD(ERROR_FILE_EXISTS));
}

// In a directory the run made, a new file costs only its exclusive create, and that create still
// never goes through a link, nor over an entry of its name in any case, nor outside the directory
// made when its path comes to lead elsewhere.
TEST_F(FileMapping, ADirectoryTheRunMadeIsWrittenOnlyWhereItIs) {
    TempDir outside;
    ASSERT_TRUE(CreateDirectoryA("C:\\app\\Made", nullptr));
    EXPECT_EQ(CreateNew("C:\\app\\made\\Trawlix.exe"), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(CreateNew("C:\\app\\MADE\\TRAWLIX.EXE"), DWORD(ERROR_FILE_EXISTS));
    ASSERT_EQ(symlink((outside.path() + "/planted").c_str(), (app + "/Made/planted").c_str()), 0);
    EXPECT_EQ(CreateNew("C:\\app\\Made\\planted"), DWORD(ERROR_FILE_EXISTS));
    EXPECT_FALSE(std::filesystem::exists(outside.path() + "/planted"));

    // The directory moves away and a link to another takes its name.
    ASSERT_EQ(rename((app + "/Made").c_str(), (app + "/Moved").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (app + "/Made").c_str()), 0);
    CreateNew("C:\\app\\Made\\after.txt");
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

} // namespace
