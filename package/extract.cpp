#include "package/extract.h"

#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#include "common/paths.h"
#include "common/show_error.h"
#include "common/windows_api.h"
#include "package/directory_walk.h"
#include "package/extraction_queue.h"
#include "package/member_file.h"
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

void EndPendingMembers();

// Every failure ends the run, but a member queued before it may have failed first, and then only
// that one is shown.
[[noreturn]] void FailWith(const char* text) {
    EndPendingMembers();
    ShowError(text);
    ExitProcess(1);
}

[[noreturn]] void Fail(const char* pattern, const char* path) {
    snprintf(messageText, sizeof messageText, pattern, path);
    FailWith(messageText);
}

[[noreturn]] void FailDecompressing(const char* path) {
    Fail("ERROR decompressing %s", path);
}

// The damaged-package message, for a directory that the walk can't make sense of.
[[noreturn]] void FailDirectory() {
    FailWith(kDamagedPackageMessage);
}

bool ReadAt(FILE* file, uint64_t position, void* buffer, size_t size) {
    return fseek(file, long(position), SEEK_SET) == 0 &&
           (size == 0 || fread(buffer, size, 1, file) == 1);
}

// The walk reads the directory from its end backwards, and the members' streams lie back to back
// in the same order: each read comes from a block read once, ending where the first read that
// needed it ends, so a run of records or small streams costs one read call. A read that the block
// can't give is made on its own, so a failure is the one that read alone would have met.
struct BackwardReader {
    unsigned char* block;
    size_t capacity;
    uint64_t start;
    size_t length;
};

bool ReadBackward(BackwardReader* reader, FILE* file, uint64_t position, void* buffer,
                  size_t size) {
    if (size == 0 || size > reader->capacity)
        return ReadAt(file, position, buffer, size);
    if (position < reader->start || position + size > reader->start + reader->length) {
        uint64_t end = position + size;
        uint64_t start = end > reader->capacity ? end - reader->capacity : 0;
        reader->length = 0;
        if (!ReadAt(file, start, reader->block, size_t(end - start)))
            return ReadAt(file, position, buffer, size);
        reader->start = start;
        reader->length = size_t(end - start);
    }
    memcpy(buffer, reader->block + (position - reader->start), size);
    return true;
}

unsigned char recordBlock[1024 * kEntrySize];
unsigned char streamBlock[1024 * 1024];
BackwardReader records;
BackwardReader streams;

// Each extraction starts with empty blocks: nothing read from another file is ever served.
void StartReading() {
    records = {recordBlock, sizeof recordBlock, 0, 0};
    streams = {streamBlock, sizeof streamBlock, 0, 0};
}

bool ReadRecord(void* package, uint64_t position, unsigned char* bytes) {
    return ReadBackward(&records, static_cast<FILE*>(package), position, bytes, kEntrySize);
}

// Reads a member's stream into a buffer of its own, unless the queue maps it, and makes room for
// its inflated data. Gives output null, for the member to fail, when the stream can't be read, the
// room can't be had, or the member claims more than its stream can give.
void ReadMember(FILE* package, const char* outputPath, uint32_t offset, uint32_t compressedLength,
                uint32_t uncompressedLength, unsigned char** input, unsigned char** output) {
    *input = nullptr;
    *output = nullptr;
    if (uint64_t(uncompressedLength) > uint64_t(compressedLength) * kMaxDeflateRatio)
        return;
    uint64_t outputSize = QueuedOutputRoom(outputPath, uncompressedLength);
    if (outputSize > SIZE_MAX)
        return;
    bool mapped = QueueMapsStream(outputPath, uncompressedLength);
    if (!mapped) {
        *input = static_cast<unsigned char*>(malloc(size_t(compressedLength) + 1));
        if (*input == nullptr ||
            !ReadBackward(&streams, package, offset, *input, compressedLength)) {
            free(*input);
            *input = nullptr;
            return;
        }
    }
    *output = static_cast<unsigned char*>(malloc(size_t(outputSize)));
    if (*output == nullptr) {
        free(*input);
        *input = nullptr;
    }
}

// Waits for the members queued to be written; if one failed, shows why and ends the process.
void EndPendingMembers() {
    PathBuffer path;
    switch (FinishQueuedMembers(path)) {
    case MemberFileResult::kWritten:
        return;
    case MemberFileResult::kNotCreated:
        Fail("Error creating  %s", path);
    case MemberFileResult::kNotWritten:
        FailDecompressing(path);
    }
}

} // namespace

void ExtractEntry(FILE* package, const char* outputPath, uint32_t offset,
                  uint32_t uncompressedLength, uint32_t compressedLength) {
    if (!ReserveQueueRoom(outputPath, compressedLength, uncompressedLength))
        EndPendingMembers();
    unsigned char* input;
    unsigned char* output;
    ReadMember(package, outputPath, offset, compressedLength, uncompressedLength, &input, &output);
    QueueMember(outputPath, offset, input, compressedLength, output, uncompressedLength);
}

void ExtractAll(OpenPackage package, const char* installDir) {
    StartQueuedExtraction(package.mapping, package.end);
    StartReading();
    RemoveCopiesOfEndedRuns(installDir);
    DirectoryWalk walk = {package.end};
    PackageEntry entry;
    for (WalkStep step;
         (step = NextRecord(&walk, ReadRecord, package.file, &entry)) != WalkStep::kStubRecord;) {
        if (step != WalkStep::kMember)
            FailDirectory();
        char name[kNameSize + 1];
        PrintableMemberName(entry.name, name);
        PathBuffer outputPath;
        if (!IsSafeMemberName(entry.name) || !JoinPath(outputPath, installDir, name)) {
            snprintf(messageText, sizeof messageText, "Error creating  %s\\%s", installDir, name);
            FailWith(messageText);
        }
        // Member data lie in front of the directory, so in front of this record at the latest.
        if (uint64_t(entry.offset) + entry.compressedLength > walk.recordAt)
            FailDecompressing(outputPath);
        ExtractEntry(package.file, outputPath, entry.offset, entry.uncompressedLength,
                     entry.compressedLength);
    }
    EndPendingMembers();
    ClosePackage(package);
}
