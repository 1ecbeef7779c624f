#include "posix/shell/xdg_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/replace_file.h"

namespace {

// The files searched are entries and menus, a few hundred bytes each; a far larger one is neither.
constexpr size_t kLargestSearched = 64 * 1024;

std::string Environment(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

bool FillWith(int descriptor, const std::string& text, mode_t mode) {
    return WriteAll(descriptor, text.data(), text.size()) && fchmod(descriptor, mode) == 0;
}

} // namespace

bool GraphicalSession() {
    return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty() ||
           !Environment("XDG_CURRENT_DESKTOP").empty();
}

bool FindXdgPlaces(XdgPlaces* places) {
    std::string home = Environment("HOME");
    std::string data = Environment("XDG_DATA_HOME");
    std::string config = Environment("XDG_CONFIG_HOME");
    bool homeUsable = !home.empty() && home[0] == '/';
    if (data.empty() || data[0] != '/') {
        if (!homeUsable)
            return false;
        data = home + "/.local/share";
    }
    if (config.empty() || config[0] != '/') {
        if (!homeUsable)
            return false;
        config = home + "/.config";
    }
    places->dataHome = data;
    places->menus = config + "/menus/applications-merged";
    return true;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string* text) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool ok =
        fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= limit;
    text->clear();
    char block[8192];
    ssize_t got;
    while (ok && (got = read(descriptor, block, sizeof block)) > 0) {
        text->append(block, size_t(got));
        ok = text->size() <= limit;
    }
    close(descriptor);
    return ok;
}

bool MakeFoldersBelow(const std::string& base, const std::string& dir) {
    for (size_t slash = base.find('/', 1);; slash = base.find('/', slash + 1)) {
        if (mkdir(base.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    for (size_t slash = base.size(); slash != std::string::npos && slash < dir.size();) {
        slash = dir.find('/', slash + 1);
        std::string level = dir.substr(0, slash);
        if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (lstat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

bool PlaceNewFile(const std::string& path, const std::string& text, mode_t mode) {
    static unsigned counter = 0;
    std::string dir = path.substr(0, path.find_last_of('/'));
    RemoveOrphanedTemporaries(dir);
    char name[48];
    snprintf(name, sizeof name, "/.replace-%ld-%u.tmp", long(getpid()), 0x80000000u | counter++);
    std::string temporary = dir + name;
    int descriptor =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    bool written = FillWith(descriptor, text, mode);
    written = close(descriptor) == 0 && written &&
              renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    if (!written)
        unlink(temporary.c_str());
    return written;
}

bool ReplaceWholeFile(const std::string& path, const std::string& text, mode_t mode) {
    return ReplaceHostFile(path,
                           [&](int descriptor) { return FillWith(descriptor, text, mode); }) == 0;
}

bool AnyFileHolds(const std::string& dir, const std::string& needle, int depth) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return false;
    bool found = false;
    while (!found) {
        const dirent* item = readdir(listing);
        if (item == nullptr)
            break;
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        struct stat info;
        std::string text;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            found = depth > 0 && AnyFileHolds(path, needle, depth - 1);
        else if (S_ISREG(info.st_mode) && ReadSmallFile(path, kLargestSearched, &text))
            found = text.find(needle) != std::string::npos;
    }
    closedir(listing);
    return found;
}
