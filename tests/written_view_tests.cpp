// A file mapped for writing: a file's length set ahead with its room on the disk, views of it
// written on several threads at once, and the mappings a handle does not allow refused.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "posix/api/file_system.h"
#include "posix/api/kernel_object.h"
#include "posix/api/mapped_file.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kViewAlignment = 64u << 10;

class WrittenView : public ::testing::Test {
protected:
    void SetUp() override { setenv("WINEPREFIX", prefix.path().c_str(), 1); }

    HANDLE Create(const char* name, DWORD access) {
        return CreateFileA(name, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    bool SetLength(HANDLE file, uint64_t length) {
        LARGE_INTEGER at;
        at.QuadPart = int64_t(length);
        return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    }

    std::string Host(const char* name) { return prefix.path() + "/drive_c/" + name; }

    TempDir prefix;
};

TEST_F(WrittenView, ViewsWrittenOnSeveralThreadsAtOnceMakeTheFile) {
    constexpr int kThreads = 6;
    constexpr uint64_t kPart = 3 * kViewAlignment + 1000; // views start inside a 64 KiB block
    Bytes expected(kThreads * kPart);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint8_t(i * 131 + i / 7);

    HANDLE file = Create("C:\\written.bin", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetLength(file, expected.size()));
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    std::vector<std::thread> threads;
    std::vector<bool> written(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            uint64_t offset = t * kPart;
            uint64_t from = offset - offset % kViewAlignment;
            auto* view = static_cast<unsigned char*>(MapViewOfFile(
                mapping, FILE_MAP_WRITE, 0, DWORD(from), SIZE_T(offset - from + kPart)));
            if (view == nullptr)
                return;
            memcpy(view + (offset - from), expected.data() + offset, kPart);
            written[t] = UnmapViewOfFile(view) != FALSE;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(written[t]) << "view " << t;
    EXPECT_TRUE(ReadBytes(Host("written.bin")) == expected);
}

// The length set ahead has its room on the disk already, so a page written later can't find the
// disk full; a length set back shortens the file.
TEST_F(WrittenView, ALengthSetAheadHasItsRoomAndReadsAsZeros) {
    HANDLE file = Create("C:\\ahead.bin", GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetLength(file, 1u << 20));
    struct stat info;
    ASSERT_EQ(stat(Host("ahead.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1 << 20);
    EXPECT_GE(uint64_t(info.st_blocks) * 512, uint64_t(1) << 20) << "no room set aside";
    EXPECT_TRUE(ReadBytes(Host("ahead.bin")) == Bytes(1u << 20, 0));
    ASSERT_TRUE(SetLength(file, 10));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadBytes(Host("ahead.bin")).size(), 10u);
}

TEST_F(WrittenView, WritingIsRefusedWhereTheHandleOrTheMappingDoesNotAllowIt) {
    HANDLE writeOnly = Create("C:\\write-only.bin", GENERIC_WRITE);
    ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetLength(writeOnly, kViewAlignment));
    EXPECT_EQ(CreateFileMappingA(writeOnly, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(writeOnly);

    HANDLE reading = CreateFileA("C:\\write-only.bin", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reading, INVALID_HANDLE_VALUE);
    HANDLE readOnly = CreateFileMappingA(reading, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(readOnly);
    CloseHandle(reading);
}

} // namespace
