#include "package/extract.h"

#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#include "common/paths.h"
#include "common/show_error.h"
#include "common/windows_api.h"
#include "package/member_name.h"
#include "package/package_format.h"
#include "package/verify_package.h"

namespace {

// Room for either message with the longest path a member can ask for, even one refused as too
// long, so a message never has to be cut.
char messageText[2 * MAX_PATH + 64];

// Deflate never expands data more than 1032:1, so a larger claim can't be true and is refused
// before its buffer is asked for.
constexpr uint64_t kMaxDeflateRatio = 1032;

[[noreturn]] void Fail(const char* pattern, const char* path) {
    snprintf(messageText, sizeof messageText, pattern, path);
    ShowError(messageText);
    ExitProcess(1);
}

[[noreturn]] void FailDecompressing(const char* path) {
    Fail("ERROR decompressing %s", path);
}

// The damaged-package message, for a directory that the walk can't make sense of.
[[noreturn]] void FailDirectory() {
    ShowError(kDamagedPackageMessage);
    ExitProcess(1);
}

bool ReadAt(FILE* file, uint64_t position, void* buffer, size_t size) {
    return fseek(file, long(position), SEEK_SET) == 0 &&
           (size == 0 || fread(buffer, size, 1, file) == 1);
}

bool Inflate(FILE* package, uint32_t offset, uint32_t compressedLength, uint32_t uncompressedLength,
             unsigned char** output) {
    *output = nullptr;
    if (uint64_t(uncompressedLength) > uint64_t(compressedLength) * kMaxDeflateRatio)
        return false;
    uint64_t outputSize = 2 * uint64_t(uncompressedLength);
    if (outputSize > SIZE_MAX - 1)
        return false;
    unsigned char* input = static_cast<unsigned char*>(malloc(size_t(compressedLength) + 1));
    if (input == nullptr)
        return false;
    bool good = false;
    if (ReadAt(package, offset, input, compressedLength)) {
        *output = static_cast<unsigned char*>(malloc(size_t(outputSize) + 1));
        if (*output != nullptr) {
            uLongf produced = uLongf(outputSize);
            good = uncompress(*output, &produced, input, compressedLength) == Z_OK &&
                   produced == uncompressedLength;
        }
    }
    free(input);
    return good;
}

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

void ExtractEntry(FILE* package, const char* outputPath, uint32_t offset,
                  uint32_t uncompressedLength, uint32_t compressedLength) {
    // A file that is already there must survive a member that fails: it is tested for writing
    // without being emptied, and the member is written beside it and then takes its place.
    WIN32_FIND_DATAA found;
    HANDLE existing = FindFirstFileA(outputPath, &found);
    bool replacing = existing != INVALID_HANDLE_VALUE;
    PathBuffer temporary;
    FILE* output = nullptr;
    if (replacing) {
        FindClose(existing);
        FILE* probe = OpenStream(outputPath, "ab");
        if (probe == nullptr || !TemporaryPathBeside(temporary, outputPath))
            Fail("Error creating  %s", outputPath);
        fclose(probe);
    } else {
        output = OpenStream(outputPath, "wb");
        if (output == nullptr)
            Fail("Error creating  %s", outputPath);
    }

    unsigned char* data = nullptr;
    bool inflated = Inflate(package, offset, compressedLength, uncompressedLength, &data);
    if (!inflated) {
        free(data);
        FailDecompressing(outputPath);
    }
    if (replacing && (output = OpenStream(temporary, "wb")) == nullptr) {
        free(data);
        Fail("Error creating  %s", outputPath);
    }
    // The member goes out in one write; a stream buffer would split it into two. An empty member
    // is an empty file; a short write, or a close that can't flush the last of the data (a full
    // disk), is reported rather than left behind as a success.
    setvbuf(output, nullptr, _IONBF, 0);
    bool written = uncompressedLength == 0 || fwrite(data, uncompressedLength, 1, output) == 1;
    bool closed = fclose(output) == 0;
    free(data);
    if (!written || !closed) {
        if (replacing)
            DeleteFileA(temporary);
        FailDecompressing(outputPath);
    }
    if (replacing && !MoveFileExA(temporary, outputPath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary);
        Fail("Error creating  %s", outputPath);
    }
}

void ExtractAll(FILE* package, const char* installDir) {
    if (fseek(package, 0, SEEK_END) != 0)
        FailDirectory();
    long fileSize = ftell(package);
    if (fileSize < 0)
        FailDirectory();
    for (uint64_t k = 1;; ++k) {
        uint64_t distance = EntryDistanceFromEnd(k);
        if (distance > uint64_t(fileSize))
            FailDirectory();
        uint64_t recordStart = uint64_t(fileSize) - distance;
        unsigned char bytes[kEntrySize];
        if (!ReadAt(package, recordStart, bytes, kEntrySize))
            FailDirectory();
        PackageEntry entry = DecodeEntry(bytes);
        if (entry.offset == 0)
            break;
        char name[kNameSize + 1];
        PrintableMemberName(entry.name, name);
        PathBuffer outputPath;
        if (!IsSafeMemberName(entry.name) || !JoinPath(outputPath, installDir, name)) {
            snprintf(messageText, sizeof messageText, "Error creating  %s\\%s", installDir, name);
            ShowError(messageText);
            ExitProcess(1);
        }
        // Member data lie in front of the directory, so in front of this record at the latest.
        if (uint64_t(entry.offset) + entry.compressedLength > recordStart)
            FailDecompressing(outputPath);
        ExtractEntry(package, outputPath, entry.offset, entry.uncompressedLength,
                     entry.compressedLength);
    }
    fclose(package);
}
