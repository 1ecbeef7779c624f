#include "posix/files/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/replace_file.h"
#include "posix/files/host_error.h"

namespace {

// A file that is replaced keeps the permissions and, where we may give it, the owner it had.
void KeepModeAndOwner(const struct stat& old, int descriptor) {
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
    // Contents that are there must outlast a crash of the machine: their replacement is flushed
    // before it takes their place, so the old file or the new one is there afterwards, whole. A
    // new file has none to lose and is left to the system's own flushing, as every member the
    // installer writes is; so is the rename, the old file being whole until it lands.
    struct stat old;
    bool replacing = stat(hostPath.c_str(), &old) == 0;
    int error = ReplaceHostFile(hostPath, [&](int descriptor) {
        if (replacing)
            KeepModeAndOwner(old, descriptor);
        return WriteAll(descriptor, data, size) && (!replacing || fsync(descriptor) == 0);
    });
    return error != 0 ? WindowsErrorOf(error) : DWORD(ERROR_SUCCESS);
}
