#include "package/member_file.h"

#include <stdio.h>
#include <string.h>

#include "common/paths.h"
#include "common/windows_api.h"
#include "package/package_format.h"

namespace {

// Where a member is written before it takes its file's place: in the same directory, under a
// name longer than any member's, so it can never be one of them.
const char kTemporaryName[] = "~trawlix-setup-writes-a-member.t";
static_assert(sizeof kTemporaryName - 1 > kNameSize - 1, "a member could have that name");
static_assert(sizeof kTemporaryName - 1 <= kLongestNameInInstallDir, "no room kept for it");

bool TemporaryPathBeside(PathBuffer temporary, const char* outputPath) {
    const char* slash = strrchr(outputPath, '\\');
    if (slash == nullptr)
        return false;
    size_t dirLength = size_t(slash - outputPath);
    if (dirLength + 1 + strlen(kTemporaryName) >= MAX_PATH)
        return false;
    memcpy(temporary, outputPath, dirLength);
    temporary[dirLength] = '\0';
    return AppendPath(temporary, "\\") && AppendPath(temporary, kTemporaryName);
}

} // namespace

MemberFileResult WriteMemberFile(const char* outputPath, const unsigned char* data, uint32_t length,
                                 bool inflated) {
    WIN32_FIND_DATAA found;
    HANDLE existing = FindFirstFileA(outputPath, &found);
    bool replacing = existing != INVALID_HANDLE_VALUE;
    PathBuffer temporary;
    FILE* output = nullptr;
    if (replacing) {
        FindClose(existing);
        FILE* probe = OpenStream(outputPath, "ab");
        if (probe == nullptr || !TemporaryPathBeside(temporary, outputPath))
            return MemberFileResult::kNotCreated;
        fclose(probe);
    } else {
        output = OpenStream(outputPath, "wb");
        if (output == nullptr)
            return MemberFileResult::kNotCreated;
    }
    if (!inflated) {
        if (output != nullptr)
            fclose(output);
        return MemberFileResult::kNotWritten;
    }
    if (replacing && (output = OpenStream(temporary, "wb")) == nullptr)
        return MemberFileResult::kNotCreated;

    // The member goes out in one write; a stream buffer would split it into two. An empty member
    // is an empty file; a short write, or a close that can't flush the last of the data (a full
    // disk), is reported rather than left behind as a success.
    setvbuf(output, nullptr, _IONBF, 0);
    bool written = length == 0 || fwrite(data, length, 1, output) == 1;
    bool closed = fclose(output) == 0;
    if (!written || !closed) {
        if (replacing)
            DeleteFileA(temporary);
        return MemberFileResult::kNotWritten;
    }
    if (replacing && !MoveFileExA(temporary, outputPath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary);
        return MemberFileResult::kNotCreated;
    }
    return MemberFileResult::kWritten;
}
