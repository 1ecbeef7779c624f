#include "host/replace_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A short name of its own, so that a file name near the length limit still gets one; it holds
// the writer's process id, so that what a killed writer left can be told from a live one's.
void TemporaryName(char (&name)[48], long process, unsigned count) {
    snprintf(name, sizeof name, ".replace-%ld-%u.tmp", process, count);
}

// A new file beside path with a name no one else uses, created with the usual permissions.
int CreateTemporary(const std::string& path, std::string* temporaryPath) {
    static unsigned counter = 0;
    std::string base = ParentOf(path) + "/";
    RemoveOrphanedTemporaries(base);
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

} // namespace

void RemoveOrphanedTemporaries(const std::string& dir) {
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

bool WriteAll(int descriptor, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

int ReplaceHostFile(const std::string& path, const std::function<bool(int descriptor)>& fill) {
    std::string temporaryPath;
    int descriptor = CreateTemporary(path, &temporaryPath);
    if (descriptor < 0)
        return errno;
    bool written = fill(descriptor);
    int error = errno;
    if (close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporaryPath.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporaryPath.c_str());
        return error != 0 ? error : EIO;
    }
    return 0;
}
