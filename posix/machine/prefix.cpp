#include "posix/machine/prefix.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/windows_names.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string HomeDirectory() {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home;
    const passwd* account = getpwuid(getuid());
    return account != nullptr ? account->pw_dir : "/";
}

void MakeLink(const std::string& target, const std::string& link) {
    if (!Exists(link) && symlink(target.c_str(), link.c_str()) != 0)
        return;
}

} // namespace

std::string ConfiguredPrefix() {
    const char* configured = getenv("WINEPREFIX");
    return configured != nullptr && configured[0] != '\0' ? std::string(configured)
                                                          : HomeDirectory() + "/.wine";
}

std::string UserName() {
    const char* user = getenv("USER");
    if (user != nullptr && user[0] != '\0')
        return user;
    const passwd* account = getpwuid(getuid());
    return account != nullptr ? account->pw_name : "user";
}

std::string MachineProblem() {
    std::string root = ConfiguredPrefix();
    struct stat info;
    if (stat(root.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return "The Wine prefix " + root + " is not a folder.";
        if (access(root.c_str(), R_OK | W_OK | X_OK) != 0)
            return "The Wine prefix " + root + " can't be used: " + strerror(errno) + ".";
    } else if (errno != ENOENT) {
        return "The Wine prefix " + root + " can't be used: " + strerror(errno) + ".";
    } else {
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        size_t slash = root.find_last_of('/');
        std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : root.substr(0, slash);
        if (stat(parent.c_str(), &info) != 0)
            return "The Wine prefix " + root + " can't be made: " + strerror(errno) + ".";
        if (!S_ISDIR(info.st_mode) || access(parent.c_str(), W_OK | X_OK) != 0)
            return "The Wine prefix " + root + " can't be made: " + parent +
                   (S_ISDIR(info.st_mode) ? " can't be written." : " is not a folder.");
    }
    std::string drive = root + "/dosdevices/c:";
    if (Exists(root + "/dosdevices")) {
        // Every folder the installer makes is on C:, so a broken one is named before any is tried.
        if (!Exists(drive))
            return "The Wine prefix " + root + " can't be used: its drive C:, " + drive +
                   ", is missing.";
        if (stat(drive.c_str(), &info) != 0)
            return "The Wine prefix " + root + " can't be used: its drive C:, " + drive +
                   ", leads to nothing: " + strerror(errno) + ".";
        if (!S_ISDIR(info.st_mode))
            return "The Wine prefix " + root + " can't be used: its drive C:, " + drive +
                   ", is not a folder.";
    }
    std::string user = UserName();
    if (!IsWindowsFileName(user.c_str(), user.size()))
        return "The user name \"" + user +
               "\" is not a valid folder name, so it can't have its folders under C:\\users. Set "
               "USER to the account's name.";
    return std::string();
}

std::string PrefixRoot() {
    std::string root = ConfiguredPrefix();
    if (!Exists(root + "/dosdevices")) {
        mkdir(root.c_str(), 0755);
        mkdir((root + "/drive_c").c_str(), 0755);
        mkdir((root + "/dosdevices").c_str(), 0755);
        MakeLink("../drive_c", root + "/dosdevices/c:");
        MakeLink("/", root + "/dosdevices/z:");
    }
    return root;
}
