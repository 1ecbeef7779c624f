#include "posix/files/file_replace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/files/host_error.h"

namespace {

std::string ParentOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool WriteAll(int descriptor, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// A short name of its own, so that a file name near the length limit still gets one; it holds
// the writer's process id, so that what a killed writer left can be told from a live one's.
void TemporaryName(char (&name)[48], long process, unsigned count) {
    snprintf(name, sizeof name, ".replace-%ld-%u.tmp", process, count);
}

// Removes the temporaries in dir of writers that ended before their rename (killed, or the
// machine stopped), so that they never pile up.
void RemoveOrphans(const std::string& dir) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = readdir(listing)) {
        long process = 0;
        unsigned count = 0;
        char name[48];
        if (sscanf(entry->d_name, ".replace-%ld-%u.tmp", &process, &count) != 2 || process <= 0)
            continue;
        TemporaryName(name, process, count);
        if (strcmp(name, entry->d_name) == 0 && kill(pid_t(process), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(listing), name, 0);
    }
    closedir(listing);
}

// A new file beside hostPath with a name no one else uses, created with the usual permissions.
int CreateTemporary(const std::string& hostPath, std::string* temporaryPath) {
    static unsigned counter = 0;
    std::string base = ParentOf(hostPath) + "/";
    RemoveOrphans(base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        TemporaryName(name, long(getpid()), counter++);
        *temporaryPath = base + name;
        int descriptor =
            open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
}

// A file that is replaced keeps the permissions and, where we may give it, the owner it had.
void KeepModeAndOwner(const std::string& hostPath, int descriptor) {
    struct stat old;
    if (stat(hostPath.c_str(), &old) != 0)
        return;
    if (fchmod(descriptor, old.st_mode & 07777) != 0)
        return;
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        // Only root can give the file back to its owner; anyone else keeps it as their own.
        int given = fchown(descriptor, old.st_uid, old.st_gid);
        (void)given;
    }
}

} // namespace

DWORD ReplaceFileContents(const std::string& hostPath, const void* data, size_t size) {
    std::string temporaryPath;
    int descriptor = CreateTemporary(hostPath, &temporaryPath);
    if (descriptor < 0)
        return WindowsErrorOf(errno);
    KeepModeAndOwner(hostPath, descriptor);
    bool written = WriteAll(descriptor, static_cast<const unsigned char*>(data), size) &&
                   fsync(descriptor) == 0;
    int error = errno;
    if (close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporaryPath.c_str(), hostPath.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporaryPath.c_str());
        return WindowsErrorOf(error);
    }
    int directory = open(ParentOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return ERROR_SUCCESS;
}
