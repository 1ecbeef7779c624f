#include "posix/api/file_system.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/replace_file.h"
#include "posix/files/file_handle.h"
#include "posix/files/file_hooks.h"
#include "posix/files/host_error.h"
#include "posix/files/name_pattern.h"
#include "posix/files/path_components.h"
#include "posix/files/windows_path.h"
#include "posix/process/kernel_object.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"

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

// From the one stat of the entry: one taken again could find it gone, or another file there.
void Describe(const struct stat& info, const char* name, WIN32_FIND_DATAA* found) {
    memset(found, 0, sizeof *found);
    found->dwFileAttributes =
        S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    found->nFileSizeLow = DWORD(uint64_t(info.st_size));
    found->nFileSizeHigh = DWORD(uint64_t(info.st_size) >> 32);
    strncpy(found->cFileName, Utf8ToAnsi(name).c_str(), MAX_PATH - 1);
}

// The matches of a pattern after the first, as the directory was when it was read.
struct FindHandle {
    std::vector<WIN32_FIND_DATAA> rest;
};

HANDLE HandleOf(int descriptor) {
    return static_cast<KernelObject*>(new FileHandle(descriptor));
}

// The existing entry at host, opened for writing only when it is a plain file. The mode is
// looked at first so that nothing else is ever opened; the descriptor's own mode settles it, as
// the entry may have changed in between, and O_NONBLOCK keeps a FIFO put there from blocking.
HANDLE OpenExistingForWriting(const std::string& host) {
    struct stat info;
    if (lstat(host.c_str(), &info) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : WindowsErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISLNK(info.st_mode))
        return HandleOf(-1);
    if (!S_ISREG(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int descriptor = open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : WindowsErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return HandleOf(descriptor);
}

// A plain file opened for reading; O_NONBLOCK keeps a FIFO from blocking before it is refused.
HANDLE OpenExistingForReading(const std::string& host) {
    int descriptor = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : WindowsErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return HandleOf(descriptor);
}

} // namespace

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    FileHandle* handle = FileHandleOf(file);
    struct stat info;
    if (handle == nullptr || handle->descriptor() < 0 || fstat(handle->descriptor(), &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFF;
    }
    uint64_t size = uint64_t(info.st_size);
    if (fileSizeHigh != nullptr)
        *fileSizeHigh = DWORD(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    std::string text(fileName);
    if (text.empty() || filePart != nullptr) {
        SetLastError(text.empty() ? ERROR_INVALID_NAME : ERROR_NOT_SUPPORTED);
        return 0;
    }
    for (char& c : text)
        if (c == '/')
            c = '\\';
    char here[4096];
    std::string current = WindowsPathOf(getcwd(here, sizeof here) != nullptr ? here : "/");
    std::string full;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        full = text;
    } else if (text.size() >= 2 && isalpha((unsigned char)text[0]) && text[1] == ':') {
        char drive = char(toupper((unsigned char)text[0]));
        std::string rest = text.substr(2);
        if (!rest.empty() && rest[0] == '\\')
            full = std::string(1, drive) + ":" + rest;
        else
            full = (current[0] == drive ? current : std::string(1, drive) + ":") + "\\" + rest;
    } else {
        full = text[0] == '\\' ? current.substr(0, 2) + text : current + "\\" + text;
    }
    if (full.compare(0, 2, "\\\\") != 0) {
        std::vector<std::string> components;
        ResolveComponents(
            full, 3, "\\", [](std::string*) { return true; }, &components);
        bool trailing = text.back() == '\\' && !components.empty();
        std::string resolved = full.substr(0, 2) + "\\";
        for (size_t i = 0; i < components.size(); ++i)
            resolved += (i == 0 ? "" : "\\") + components[i];
        full = resolved + (trailing ? "\\" : "");
    }
    if (full.size() + 1 > bufferLength)
        return DWORD(full.size() + 1);
    memcpy(buffer, full.c_str(), full.size() + 1);
    return DWORD(full.size());
}

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    bool forReading = desiredAccess == GENERIC_READ && creationDisposition == OPEN_EXISTING &&
                      (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) == 0;
    bool createNew =
        (desiredAccess == GENERIC_WRITE || desiredAccess == (GENERIC_READ | GENERIC_WRITE)) &&
        creationDisposition == CREATE_NEW;
    bool openExisting = desiredAccess == GENERIC_WRITE && creationDisposition == OPEN_EXISTING &&
                        (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    bool toAskAbout = desiredAccess == 0 && creationDisposition == OPEN_EXISTING &&
                      flagsAndAttributes == FILE_FLAG_BACKUP_SEMANTICS;
    if (templateFile != nullptr || !(forReading || createNew || openExisting || toAskAbout)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    if (createNew) {
        DWORD error = ERROR_SUCCESS;
        int descriptor =
            CreateNewWindowsFile(fileName, (desiredAccess & GENERIC_READ) != 0, &error);
        if (descriptor < 0) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        return HandleOf(descriptor);
    }
    std::string host;
    if (!Map(fileName, &host))
        return INVALID_HANDLE_VALUE;
    if (forReading)
        return OpenExistingForReading(host);
    if (openExisting)
        return OpenExistingForWriting(host);
    int descriptor = open(host.c_str(), O_PATH | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(WindowsErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    return HandleOf(descriptor);
}

DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags) {
    FileHandle* handle = FileHandleOf(file);
    if (handle == nullptr || handle->descriptor() < 0 || flags != 0) {
        SetLastError(flags != 0 ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        return 0;
    }
    char host[4096];
    std::string link = "/proc/self/fd/" + std::to_string(handle->descriptor());
    ssize_t length = readlink(link.c_str(), host, sizeof host - 1);
    if (length <= 0) {
        SetLastError(length < 0 ? WindowsErrorOf(errno) : ERROR_PATH_NOT_FOUND);
        return 0;
    }
    host[length] = '\0';
    std::string full = "\\\\?\\" + Utf8ToAnsi(WindowsPathOf(host));
    if (full.size() + 1 > size)
        return DWORD(full.size() + 1);
    memcpy(path, full.c_str(), full.size() + 1);
    return DWORD(full.size());
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
               LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped) {
    if (numberOfBytesWritten != nullptr)
        *numberOfBytesWritten = 0;
    if (file == nullptr || file == INVALID_HANDLE_VALUE || overlapped != nullptr) {
        SetLastError(overlapped != nullptr ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FileHandle* handle = FileHandleOf(file);
    if (handle == nullptr || handle->descriptor() < 0) {
        SetLastError(handle == nullptr ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const char* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < numberOfBytesToWrite) {
        ssize_t written = write(handle->descriptor(), data + done, numberOfBytesToWrite - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            SetLastError(written == 0 ? ERROR_DISK_FULL : WindowsErrorOf(errno));
            if (numberOfBytesWritten != nullptr)
                *numberOfBytesWritten = done;
            return FALSE;
        }
        done += DWORD(written);
    }
    if (numberOfBytesWritten != nullptr)
        *numberOfBytesWritten = done;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                      DWORD moveMethod) {
    FileHandle* handle = FileHandleOf(file);
    if (handle == nullptr || handle->descriptor() < 0 || moveMethod != FILE_BEGIN) {
        SetLastError(moveMethod != FILE_BEGIN ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (distanceToMove.QuadPart < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    off_t at = lseek(handle->descriptor(), off_t(distanceToMove.QuadPart), SEEK_SET);
    if (at < 0) {
        SetLastError(WindowsErrorOf(errno));
        return FALSE;
    }
    if (newFilePointer != nullptr)
        newFilePointer->QuadPart = at;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
    FileHandle* handle = FileHandleOf(file);
    if (handle == nullptr || handle->descriptor() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int descriptor = handle->descriptor();
    struct stat info;
    off_t end = lseek(descriptor, 0, SEEK_CUR);
    if (end < 0 || fstat(descriptor, &info) != 0) {
        SetLastError(WindowsErrorOf(errno));
        return FALSE;
    }
    if (end <= info.st_size) {
        if (ftruncate(descriptor, end) == 0)
            return TRUE;
        SetLastError(WindowsErrorOf(errno));
        return FALSE;
    }
    if (fallocate(descriptor, 0, info.st_size, end - info.st_size) == 0)
        return TRUE;
    int failure = errno;
    // Whatever part of the room was had goes back.
    if (ftruncate(descriptor, info.st_size) != 0)
        failure = errno;
    SetLastError(failure == EOPNOTSUPP ? ERROR_NOT_SUPPORTED : WindowsErrorOf(failure));
    return FALSE;
}

FILE* OpenStream(const char* path, const char* mode) {
    std::string host;
    if (!Map(path, &host)) {
        errno = ENOENT;
        return nullptr;
    }
    FILE* stream = fopen(host.c_str(), mode);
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
        Describe(info, host.substr(host.find_last_of('/') + 1).c_str(), findData);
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
        struct stat info;
        if (entryName != "." && entryName != ".." &&
            MatchesWindowsPattern(wanted, Utf8ToChars(entryName)) &&
            // A link to nothing is still an entry; one gone since the listing is none.
            (stat((hostParent + "/" + entryName).c_str(), &info) == 0 ||
             lstat((hostParent + "/" + entryName).c_str(), &info) == 0)) {
            matches.emplace_back();
            Describe(info, entry->d_name, &matches.back());
        }
    }
    closedir(listing);
    if (matches.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = matches.front();
    FindHandle* handle = new FindHandle;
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
    NoteDirectoryMade(host);
    return TRUE;
}

DWORD (*deleteFault)(const char* path) = nullptr;
void (*removalStarting)() = nullptr;

BOOL DeleteFileA(LPCSTR fileName) {
    if (removalStarting != nullptr)
        removalStarting();
    DWORD fault = deleteFault != nullptr ? deleteFault(fileName) : ERROR_SUCCESS;
    if (fault != ERROR_SUCCESS) {
        SetLastError(fault);
        return FALSE;
    }
    std::string host;
    if (!Map(fileName, &host))
        return FALSE;
    struct stat info;
    if (lstat(host.c_str(), &info) != 0) {
        // As on Windows, a missing folder on the way is told apart from a missing file.
        std::string parent = host.substr(0, host.find_last_of('/'));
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
    // What a killed replacement left beside the file is gone with it.
    RemoveOrphanedTemporaries(host.substr(0, host.find_last_of('/') + 1));
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    std::string from;
    std::string to;
    if (!Map(existingFileName, &from) || !Map(newFileName, &to))
        return FALSE;
    struct stat info;
    if (lstat(to.c_str(), &info) == 0 &&
        (S_ISDIR(info.st_mode) || !(flags & MOVEFILE_REPLACE_EXISTING))) {
        SetLastError(S_ISDIR(info.st_mode) ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // Without MOVEFILE_REPLACE_EXISTING, an entry made after the look above is not replaced.
    int renamed = flags & MOVEFILE_REPLACE_EXISTING
                      ? rename(from.c_str(), to.c_str())
                      : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : WindowsErrorOf(errno));
        return FALSE;
    }
    NoteEntryChanged(from, false);
    NoteEntryChanged(to, true);
    return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes,
                         PULARGE_INTEGER totalNumberOfFreeBytes) {
    std::string host;
    if (!Map(directoryName, &host))
        return FALSE;
    struct statvfs disk;
    if (statvfs(host.c_str(), &disk) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : WindowsErrorOf(errno));
        return FALSE;
    }
    if (freeBytesAvailableToCaller != nullptr)
        freeBytesAvailableToCaller->QuadPart = uint64_t(disk.f_bavail) * disk.f_frsize;
    if (totalNumberOfBytes != nullptr)
        totalNumberOfBytes->QuadPart = uint64_t(disk.f_blocks) * disk.f_frsize;
    if (totalNumberOfFreeBytes != nullptr)
        totalNumberOfFreeBytes->QuadPart = uint64_t(disk.f_bfree) * disk.f_frsize;
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
    if (removalStarting != nullptr)
        removalStarting();
    std::string host;
    if (!Map(pathName, &host))
        return FALSE;
    struct stat info;
    if (lstat(host.c_str(), &info) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    RemoveOrphanedTemporaries(host);
    if (rmdir(host.c_str()) != 0) {
        SetLastError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                           : WindowsErrorOf(errno));
        return FALSE;
    }
    NoteEntryChanged(host, false);
    return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    static const char kWindows[] = "C:\\windows";
    if (size < sizeof kWindows)
        return UINT(sizeof kWindows);
    memcpy(buffer, kWindows, sizeof kWindows);
    return UINT(sizeof kWindows - 1);
}
