#include "package/member_file.h"

#include <stdio.h>
#include <string.h>

#include "common/paths.h"
#include "common/windows_api.h"
#include "package/package_format.h"

namespace {

// Where a member that replaces a file is written first: beside it, under a name of 32
// characters that no member can have and no other run uses (this process's id and a count).
constexpr size_t kTemporaryNameLength = 32;
static_assert(kTemporaryNameLength > kNameSize - 1, "a member could have that name");
static_assert(kTemporaryNameLength <= kLongestNameInInstallDir, "no room kept for it");

// Members are written one at a time, so the count needs no lock.
DWORD temporaryCount = 0;

// Another run may open the same files at the same time; it sees them whole or not at all.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A new file, never anything that exists: no link is followed and no other run's file emptied.
HANDLE CreateNewFile(const char* path) {
    return CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Whether the entry at path may be replaced: a file that can be opened for writing, or a link,
// which is replaced itself and never followed. Nothing else is opened, so a FIFO can't block.
bool MayReplace(const char* path) {
    HANDLE existing = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (existing == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(existing);
    return true;
}

HANDLE CreateFileBeside(const char* outputPath, PathBuffer temporary) {
    const char* slash = strrchr(outputPath, '\\');
    if (slash == nullptr)
        return INVALID_HANDLE_VALUE;
    size_t dirLength = size_t(slash - outputPath) + 1;
    if (dirLength + kTemporaryNameLength >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    memcpy(temporary, outputPath, dirLength);
    // A name taken already was left by a run that ended before it could rename it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        snprintf(temporary + dirLength, MAX_PATH - dirLength, "~trawlix-setup-%08lx-%08lx",
                 static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(temporaryCount++));
        HANDLE file = CreateNewFile(temporary);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

MemberFileResult WriteMemberFile(const char* outputPath, const unsigned char* data, uint32_t length,
                                 bool inflated) {
    PathBuffer temporary = "";
    HANDLE output = CreateNewFile(outputPath);
    if (output == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_EXISTS || !MayReplace(outputPath))
            return MemberFileResult::kNotCreated;
        if (!inflated)
            return MemberFileResult::kNotWritten;
        output = CreateFileBeside(outputPath, temporary);
        if (output == INVALID_HANDLE_VALUE)
            return MemberFileResult::kNotCreated;
    } else if (!inflated) {
        CloseHandle(output);
        return MemberFileResult::kNotWritten;
    }

    // An empty member is an empty file; a short write, or a close that reports the last of the
    // data lost (a full disk), is reported rather than left behind as a success.
    DWORD written = 0;
    bool good =
        length == 0 || (WriteFile(output, data, length, &written, nullptr) && written == length);
    good = CloseHandle(output) && good;
    if (!good) {
        if (temporary[0] != '\0')
            DeleteFileA(temporary);
        return MemberFileResult::kNotWritten;
    }
    if (temporary[0] != '\0' && !MoveFileExA(temporary, outputPath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary);
        return MemberFileResult::kNotCreated;
    }
    return MemberFileResult::kWritten;
}
