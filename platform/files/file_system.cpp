/*
 * Carries out Windows file calls on the host. Paths go through Map, which gives a host path or
 * sets the Windows error; a POSIX call then does the work, and its failure becomes an error code.
 * After a successful change NoteEntryChanged is told of the host path, with true for an entry that
 * now exists and false for one that is gone. A pattern search reads the whole directory in
 * FindFirstFileA and keeps the later matches in a FindHandle, which FindNextFileA drains and
 * FindClose frees.
 */
#include "platform/api/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/host_error.h"
#include "platform/files/name_pattern.h"
#ifdef TRAWLIX_TEST_HOOKS
#include <strings.h>

#include "platform/test_hooks.h"
#endif
#include "platform/files/windows_path.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"

namespace {

bool Map(const char* path, std::string* host) {
    DWORD error = ERROR_SUCCESS;
    if (MapWindowsPath(path, host, &error))
        return true;
    SetLastError(error);
    return false;
}

bool EndsInSeparator(const char* path) {
    size_t length = strlen(path);
    return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

// Follows links, so a link to a directory is described as a directory. If stat fails, as it does
// for a dangling link, attributes and size stay zero but the name is still filled in.
void Describe(const std::string& host, const char* name, WIN32_FIND_DATAA* found) {
    memset(found, 0, sizeof *found);
    struct stat info;
    if (stat(host.c_str(), &info) == 0) {
        found->dwFileAttributes =
            S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        // The size is split in two halves: 5 GiB, 0x140000000, gives 0x40000000 here and 1 in the
        // high part.
        found->nFileSizeLow = DWORD(uint64_t(info.st_size));
        found->nFileSizeHigh = DWORD(uint64_t(info.st_size) >> 32);
    }
    // The last byte is never written and is zero from the memset, so a name that is cut short is
    // still terminated.
    strncpy(found->cFileName, Utf8ToAnsi(name).c_str(), MAX_PATH - 1);
}

#ifdef TRAWLIX_TEST_HOOKS
std::string failingDelete;
DWORD failingDeleteError = ERROR_SUCCESS;

// Compares the end of the path without regard to case; the length test keeps the pointer from
// falling before the start of the path. ERROR_SUCCESS means that no failure is set.
bool DeleteFails(const char* path) {
    size_t length = strlen(path);
    return failingDeleteError != ERROR_SUCCESS && length >= failingDelete.size() &&
           strcasecmp(path + length - failingDelete.size(), failingDelete.c_str()) == 0;
}
#endif

// The matches of a pattern after the first, as the directory was when it was read.
struct FindHandle {
    // Kept in reverse order, so the next match is at the back and is removed without moving the
    // others.
    std::vector<WIN32_FIND_DATAA> rest;
};

} // namespace

FILE* OpenStream(const char* path, const char* mode) {
    std::string host;
    if (!Map(path, &host)) {
        // Callers of a stdio function look at errno, so it is set besides the last error that Map
        // leaves.
        errno = ENOENT;
        return nullptr;
    }
    FILE* stream = fopen(host.c_str(), mode);
    // These letters mark the modes that can write; "r+" counts as well, though it creates nothing.
    if (stream != nullptr && strpbrk(mode, "wa+") != nullptr)
        NoteEntryChanged(host, true);
    return stream;
}

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    // Windows finds nothing for a name that ends in a separator, a drive root included.
    if (fileName[0] == '\0' || EndsInSeparator(fileName) ||
        (strlen(fileName) == 2 && fileName[1] == ':')) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string text(fileName);
    // The separator stays with the parent: "C:\docs\*.txt" splits into "C:\docs\" and "*.txt", and
    // "C:*.txt" into "C:" and "*.txt".
    size_t split = text.find_last_of("\\/:");
    std::string pattern = split == std::string::npos ? text : text.substr(split + 1);
    std::string parent = split == std::string::npos ? "." : text.substr(0, split + 1);
    if (pattern.find_first_of("*?") == std::string::npos) {
        std::string host;
        struct stat info;
        if (!Map(fileName, &host))
            return INVALID_HANDLE_VALUE;
        if (stat(host.c_str(), &info) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // The name comes from the mapped host path, not from the caller's spelling.
        Describe(host, host.substr(host.find_last_of('/') + 1).c_str(), findData);
        // Without wildcards there is one match at most, so the empty handle makes the next
        // FindNextFileA report ERROR_NO_MORE_FILES.
        return new FindHandle;
    }
    std::string hostParent;
    if (!Map(parent.c_str(), &hostParent))
        return INVALID_HANDLE_VALUE;
    DIR* listing = opendir(hostParent.c_str());
    if (listing == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<WIN32_FIND_DATAA> matches;
    std::u32string wanted = AnsiToChars(pattern);
    while (const dirent* entry = readdir(listing)) {
        std::string entryName = entry->d_name;
        if (entryName != "." && entryName != ".." &&
            MatchesWindowsPattern(wanted, Utf8ToChars(entryName))) {
            matches.emplace_back();
            Describe(hostParent + "/" + entry->d_name, entry->d_name, &matches.back());
        }
    }
    closedir(listing);
    if (matches.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = matches.front();
    FindHandle* handle = new FindHandle;
    // With matches A, B and C, A is given now and C, B are stored; rend() - 1 leaves out A.
    handle->rest.assign(matches.rbegin(), matches.rend() - 1);
    return handle;
}

BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
    if (findFile == nullptr || findFile == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FindHandle* handle = static_cast<FindHandle*>(findFile);
    if (handle->rest.empty()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = handle->rest.back();
    handle->rest.pop_back();
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    if (findFile == nullptr || findFile == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<FindHandle*>(findFile);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    std::string host;
    if (!Map(pathName, &host))
        return FALSE;
    if (mkdir(host.c_str(), 0777) != 0) {
        SetLastError(WindowsErrorOf(errno));
        return FALSE;
    }
    NoteEntryChanged(host, true);
    return TRUE;
}

#ifdef TRAWLIX_TEST_HOOKS
void FailDeleteForTesting(const char* pathEnd, DWORD error) {
    failingDelete = pathEnd != nullptr ? pathEnd : "";
    failingDeleteError = pathEnd != nullptr ? error : ERROR_SUCCESS;
}
#endif

BOOL DeleteFileA(LPCSTR fileName) {
#ifdef TRAWLIX_TEST_HOOKS
    if (DeleteFails(fileName)) {
        SetLastError(failingDeleteError);
        return FALSE;
    }
#endif
    std::string host;
    if (!Map(fileName, &host))
        return FALSE;
    struct stat info;
    // lstat looks at the entry itself, so a link is deleted rather than its target, and a dangling
    // link can be deleted too.
    if (lstat(host.c_str(), &info) != 0) {
        // As on Windows, a missing folder on the way is told apart from a missing file.
        std::string parent = host.substr(0, host.find_last_of('/'));
        // For "/x" the parent comes out empty, which stands for the host's root and needs no
        // check.
        bool inFolder =
            parent.empty() || (stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        SetLastError(inFolder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (S_ISDIR(info.st_mode) || unlink(host.c_str()) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    NoteEntryChanged(host, false);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    std::string from;
    std::string to;
    if (!Map(existingFileName, &from) || !Map(newFileName, &to))
        return FALSE;
    struct stat info;
    // rename would silently replace an existing file, so the new name is checked first. A
    // directory is refused whatever the flags say.
    if (lstat(to.c_str(), &info) == 0 &&
        (S_ISDIR(info.st_mode) || !(flags & MOVEFILE_REPLACE_EXISTING))) {
        SetLastError(S_ISDIR(info.st_mode) ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        SetLastError(WindowsErrorOf(errno));
        return FALSE;
    }
    NoteEntryChanged(from, false);
    NoteEntryChanged(to, true);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
    std::string host;
    if (!Map(pathName, &host))
        return FALSE;
    struct stat info;
    if (lstat(host.c_str(), &info) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Because lstat does not follow links, a link to a directory ends here as well.
    if (!S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (rmdir(host.c_str()) != 0) {
        // POSIX lets rmdir report a directory that is not empty with either of these two values.
        SetLastError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                           : WindowsErrorOf(errno));
        return FALSE;
    }
    NoteEntryChanged(host, false);
    return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    static const char kWindows[] = "C:\\windows";
    // The size needed counts the terminator and the length given on success does not: 11 against
    // 10. A buffer that is too small is not touched, so a size of 0 can be used to ask.
    if (size < sizeof kWindows)
        return UINT(sizeof kWindows);
    memcpy(buffer, kWindows, sizeof kWindows);
    return UINT(sizeof kWindows - 1);
}
