#include "package/extraction/member_file.h"

#include <string.h>
#include <zlib.h>

#include <atomic>

#include "common/paths.h"
#include "common/windows_api.h"
#include "package/extraction/draft_name.h"
#include "package/format/package_format.h"

namespace {

static_assert(kDraftNameLength > kNameSize - 1, "a member could have that name");
static_assert(kDraftNameLength <= kLongestNameInInstallDir, "no room kept for it");

// Members are written on several threads, each under a count of its own.
std::atomic<uint32_t> temporaryCount{0};

// Another run may open the same files at the same time; it sees them whole or not at all.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A new file, never anything that exists: no link is followed and no other run's file emptied.
// A draft is opened for reading too, as a view that writes it must be.
HANDLE CreateNewFile(const char* path, DWORD access = GENERIC_WRITE) {
    return CreateFileA(path, access, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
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

bool ProcessRuns(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process != nullptr) {
        CloseHandle(process);
        return true;
    }
    return GetLastError() != ERROR_INVALID_PARAMETER;
}

// Where the temporary name of a member at outputPath starts, or 0 when it would not fit.
size_t TemporaryNameAt(const char* outputPath) {
    const char* slash = strrchr(outputPath, '\\');
    if (slash == nullptr)
        return 0;
    size_t dirLength = size_t(slash - outputPath) + 1;
    return dirLength + kDraftNameLength < MAX_PATH ? dirLength : 0;
}

HANDLE CreateFileBeside(const char* outputPath, PathBuffer temporary,
                        DWORD access = GENERIC_WRITE) {
    size_t dirLength = TemporaryNameAt(outputPath);
    if (dirLength == 0)
        return INVALID_HANDLE_VALUE;
    memcpy(temporary, outputPath, dirLength);
    temporary[dirLength] = '\0';
    // A name taken already was left by a run that ended before it could rename it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        FormatDraftName(static_cast<unsigned long>(GetCurrentProcessId()),
                        static_cast<unsigned long>(temporaryCount.fetch_add(1)),
                        temporary + dirLength);
        HANDLE file = CreateNewFile(temporary, access);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// An empty member is an empty file; a short write, or a close that reports the last of the data
// lost (a full disk), is reported rather than left behind as a success.
bool WriteAndClose(HANDLE output, const unsigned char* data, uint32_t length) {
    DWORD written = 0;
    bool good =
        length == 0 || (WriteFile(output, data, length, &written, nullptr) && written == length);
    return CloseHandle(output) && good;
}

} // namespace

bool WriteNewMemberFile(const char* outputPath, const unsigned char* data, uint32_t length,
                        MemberFileResult* result) {
    HANDLE output = CreateNewFile(outputPath);
    if (output == INVALID_HANDLE_VALUE)
        return false;
    *result = WriteAndClose(output, data, length) ? MemberFileResult::kWritten
                                                  : MemberFileResult::kNotWritten;
    return true;
}

MemberFileResult WriteMemberFile(const char* outputPath, const unsigned char* data,
                                 uint32_t length) {
    MemberFileResult result;
    if (WriteNewMemberFile(outputPath, data, length, &result))
        return result;
    if (GetLastError() != ERROR_FILE_EXISTS || !MayReplace(outputPath))
        return MemberFileResult::kNotCreated;
    PathBuffer temporary = "";
    HANDLE output = CreateFileBeside(outputPath, temporary);
    if (output == INVALID_HANDLE_VALUE)
        return MemberFileResult::kNotCreated;
    if (!WriteAndClose(output, data, length)) {
        DeleteFileA(temporary);
        return MemberFileResult::kNotWritten;
    }
    if (!MoveFileExA(temporary, outputPath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary);
        return MemberFileResult::kNotCreated;
    }
    return MemberFileResult::kWritten;
}

void RemoveNewMemberFile(const char* outputPath) {
    DeleteFileA(outputPath);
}

MemberFileResult CreateUninflatedMember(const char* outputPath) {
    HANDLE output = CreateNewFile(outputPath);
    if (output != INVALID_HANDLE_VALUE) {
        CloseHandle(output);
        return MemberFileResult::kNotWritten;
    }
    return GetLastError() == ERROR_FILE_EXISTS && MayReplace(outputPath)
               ? MemberFileResult::kNotWritten
               : MemberFileResult::kNotCreated;
}

bool CanDraftMember(const char* outputPath) {
    return TemporaryNameAt(outputPath) != 0;
}

uint64_t DiskRoomAt(const char* outputPath) {
    // What a file system may take beyond the data: blocks of a few files, logs, reserves.
    constexpr uint64_t kSpare = 64u << 20;
    PathBuffer dir;
    size_t dirLength = TemporaryNameAt(outputPath);
    if (dirLength == 0)
        return 0;
    memcpy(dir, outputPath, dirLength);
    dir[dirLength] = '\0';
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(dir, &available, nullptr, nullptr) || available.QuadPart < kSpare)
        return 0;
    return available.QuadPart - kSpare;
}

bool BeginMemberDraft(const char* outputPath, MemberDraft* draft) {
    draft->file = CreateFileBeside(outputPath, draft->temporary, GENERIC_READ | GENERIC_WRITE);
    draft->written = draft->file != INVALID_HANDLE_VALUE;
    if (!draft->written)
        draft->temporary[0] = '\0';
    return draft->written;
}

void WriteMemberDraft(MemberDraft* draft, const unsigned char* data, uint32_t length) {
    DWORD written = 0;
    if (draft->written && length > 0)
        draft->written =
            WriteFile(draft->file, data, length, &written, nullptr) && written == length;
    draft->crc = uint32_t(crc32(draft->crc, data, length));
}

bool SizeMemberDraft(MemberDraft* draft, uint64_t length) {
    if (draft->file == INVALID_HANDLE_VALUE || length == 0)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = int64_t(length);
    bool sized =
        SetFilePointerEx(draft->file, at, nullptr, FILE_BEGIN) && SetEndOfFile(draft->file);
    if (sized)
        draft->mapping = CreateFileMappingA(draft->file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (draft->mapping != nullptr)
        return true;
    // Empty again, for the member to be written in order from its start.
    at.QuadPart = 0;
    SetFilePointerEx(draft->file, at, nullptr, FILE_BEGIN);
    if (sized)
        SetEndOfFile(draft->file);
    return false;
}

bool WriteMemberDraftAt(const MemberDraft* draft, uint64_t offset, const unsigned char* data,
                        size_t size) {
    // Where a view may start, on every Windows.
    constexpr uint64_t kViewAlignment = 64u << 10;
    uint64_t from = offset - offset % kViewAlignment;
    size_t lead = size_t(offset - from);
    unsigned char* view = static_cast<unsigned char*>(
        MapViewOfFile(draft->mapping, FILE_MAP_WRITE, DWORD(from >> 32), DWORD(from), lead + size));
    if (view == nullptr)
        return false;
    memcpy(view + lead, data, size);
    UnmapViewOfFile(view);
    return true;
}

void EndMemberDraft(MemberDraft* draft) {
    if (draft->mapping != nullptr)
        draft->written = CloseHandle(draft->mapping) && draft->written;
    draft->mapping = nullptr;
    if (draft->file == INVALID_HANDLE_VALUE)
        return;
    draft->written = CloseHandle(draft->file) && draft->written;
    draft->file = INVALID_HANDLE_VALUE;
}

void DiscardMemberDraft(MemberDraft* draft) {
    EndMemberDraft(draft);
    if (draft->temporary[0] != '\0')
        DeleteFileA(draft->temporary);
    draft->temporary[0] = '\0';
}

MemberFileResult PlaceMemberDraft(const char* outputPath, MemberDraft* draft) {
    EndMemberDraft(draft);
    // Without a draft's file the member's own is what can't be made: creating it tells whether
    // it can, as it would have without a draft.
    if (draft->temporary[0] == '\0') {
        MemberFileResult result = CreateUninflatedMember(outputPath);
        return result == MemberFileResult::kNotWritten ? MemberFileResult::kNotCreated : result;
    }
    // A new name takes the draft whole, or as far as it was written, as a file created for it
    // would have been; an existing entry is replaced only by a whole draft.
    if (MoveFileExA(draft->temporary, outputPath, 0)) {
        draft->temporary[0] = '\0';
        return draft->written ? MemberFileResult::kWritten : MemberFileResult::kNotWritten;
    }
    MemberFileResult result = MemberFileResult::kNotCreated;
    DWORD error = GetLastError();
    if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && MayReplace(outputPath)) {
        if (!draft->written) {
            result = MemberFileResult::kNotWritten;
        } else if (MoveFileExA(draft->temporary, outputPath, MOVEFILE_REPLACE_EXISTING)) {
            draft->temporary[0] = '\0';
            result = MemberFileResult::kWritten;
        }
    }
    DiscardMemberDraft(draft);
    return result;
}

void RemoveCopiesOfEndedRuns(const char* installDir) {
    PathBuffer dir;
    PathBuffer path;
    size_t length = strlen(installDir);
    bool joined = length > 0 && installDir[length - 1] == '\\' ? CopyPath(dir, installDir)
                                                               : JoinPath(dir, installDir, "");
    if (!joined || !CopyPath(path, dir) || !AppendPath(path, kDraftNameGlob))
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        unsigned long process = 0;
        unsigned long count = 0;
        if (ParseDraftName(found.cFileName, &process, &count) &&
            DWORD(process) != GetCurrentProcessId() && !ProcessRuns(DWORD(process)) &&
            CopyPath(path, dir) && AppendPath(path, found.cFileName))
            DeleteFileA(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
