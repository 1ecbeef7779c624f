#include "posix/files/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/replace_file.h"
#include "posix/files/host_error.h"

namespace {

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
    int error = ReplaceHostFile(hostPath, [&](int descriptor) {
        KeepModeAndOwner(hostPath, descriptor);
        return WriteAll(descriptor, data, size) && fsync(descriptor) == 0;
    });
    if (error != 0)
        return WindowsErrorOf(error);
    SyncParentDirectory(hostPath);
    return ERROR_SUCCESS;
}
