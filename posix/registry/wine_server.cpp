#include "posix/registry/wine_server.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// A running server keeps a write lock on the first byte of the lock file in its directory.
bool LockHeld(const std::string& serverDir) {
    int fd = open((serverDir + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    bool held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return held;
}

} // namespace

bool WineServerRunning(const std::string& prefix) {
    struct stat info;
    if (stat(prefix.c_str(), &info) != 0)
        return false;
    char name[64];
    snprintf(name, sizeof name, "server-%llx-%llx", (unsigned long long)info.st_dev,
             (unsigned long long)info.st_ino);
    std::string uid = std::to_string((unsigned long)getuid());

    std::vector<std::string> bases = {"/run/user/" + uid + "/wine", "/tmp/.wine-" + uid};
    // Read with stdio: iostreams would bring their locales into the statically linked installer.
    std::string tempName;
    if (FILE* named = fopen((prefix + "/wineserver").c_str(), "r")) {
        char word[4096];
        if (fscanf(named, "%4095s", word) == 1)
            tempName = word;
        fclose(named);
    }
    if (!tempName.empty()) {
        if (tempName[0] == '/') {
            bases.push_back(tempName);
        } else {
            const char* tmp = getenv("TMPDIR");
            if (tmp != nullptr && tmp[0] != '\0')
                bases.push_back(std::string(tmp) + "/" + tempName);
            bases.push_back("/tmp/" + tempName);
        }
    }
    for (const std::string& base : bases)
        if (LockHeld(base + "/" + name))
            return true;
    return false;
}
