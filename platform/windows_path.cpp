/*
 * Maps Windows paths to host paths and back by the drive links in the Wine prefix's dosdevices
 * directory. MapWindowsPath picks a base from the way the path begins, reduces the rest to checked
 * components, then joins them using the case found on disk. WindowsPathOf goes the other way and
 * picks the drive with the deepest target that holds the path. Both reach the drives through
 * PrefixRoot, which sets up a prefix that has no dosdevices yet.
 */
#include "platform/windows_path.h"

#include "common/windows_names.h"

#include <ctype.h>
#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// lstat makes a dangling link count as existing.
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

// Gives an empty string when the path can't be resolved, which the callers take as a drive that
// isn't there.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The entry of dir whose name equals component without regard to case; component itself when
// there is none, so a new entry keeps the case it was given.
std::string MatchComponent(const std::string& dir, const std::string& component) {
    // An exact match wins, so where "Readme" and "README" both exist each can still be reached by
    // its own spelling.
    if (Exists(dir + "/" + component))
        return component;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return component;
    std::string match = component;
    while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, component.c_str()) == 0) {
            match = entry->d_name;
            break;
        }
    }
    closedir(listing);
    return match;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

} // namespace

std::string PrefixRoot() {
    const char* configured = getenv("WINEPREFIX");
    std::string root = configured != nullptr && configured[0] != '\0' ? std::string(configured)
                                                                      : HomeDirectory() + "/.wine";
    // Directories that already exist are left alone, as mkdir merely fails on them. The link for
    // c: is relative, so it still holds if the prefix is moved.
    if (!Exists(root + "/dosdevices")) {
        mkdir(root.c_str(), 0755);
        mkdir((root + "/drive_c").c_str(), 0755);
        mkdir((root + "/dosdevices").c_str(), 0755);
        MakeLink("../drive_c", root + "/dosdevices/c:");
        MakeLink("/", root + "/dosdevices/z:");
    }
    return root;
}

bool MapWindowsPath(const char* path, std::string* hostPath, DWORD* error) {
    std::string text(path);
    std::string base;
    size_t rest = 0;
    if (text.size() >= 2 && isalpha((unsigned char)text[0]) && text[1] == ':') {
        char drive = char(tolower((unsigned char)text[0]));
        base = RealPath(PrefixRoot() + "/dosdevices/" + drive + ":");
        if (base.empty()) {
            *error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        // What follows the colon is taken from the drive's root, so "C:a" and "C:\a" map alike.
        rest = 2;
    } else if (text.size() >= 2 && (text[0] == '\\' || text[0] == '/') &&
               (text[1] == '\\' || text[1] == '/')) {
        *error = ERROR_BAD_PATHNAME;
        // Two leading separators, as in "\\server\share", name a network share, which has no host
        // path here.
        return false;
    } else if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
        // Without a drive letter a rooted path starts at the host's root, so "\tmp\x" becomes
        // "/tmp/x".
        base = "/";
    } else if (!text.empty()) {
        base = CurrentDirectory();
    } else {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }

    std::vector<std::string> components;
    size_t start = rest;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = text.size();
        std::string component = text.substr(start, end - start);
        // After the last component this is one past the size, which ends the loop.
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        // Resolved on the text alone, before links on disk are looked at. At the top it is
        // dropped: "C:\a\..\..\b" maps like "C:\b".
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        // Windows drops trailing dots and spaces: "notes. ." becomes "notes", while "..." becomes
        // empty and is refused below.
        while (!component.empty() && (component.back() == '.' || component.back() == ' '))
            component.pop_back();
        for (unsigned char c : component) {
            if (c < 0x20 || strchr("<>:\"|?*", c) != nullptr) {
                *error = ERROR_INVALID_NAME;
                return false;
            }
        }
        if (component.empty() || IsWindowsDeviceName(component.c_str(), component.size())) {
            *error = ERROR_INVALID_NAME;
            return false;
        }
        components.push_back(component);
    }

    // An empty string stands for the root while joining, so the result is "/a" and not "//a".
    std::string host = base == "/" ? std::string() : base;
    for (const std::string& component : components)
        host += "/" + MatchComponent(host.empty() ? "/" : host, component);
    *hostPath = host.empty() ? "/" : host;
    return true;
}

std::string WindowsPathOf(const std::string& hostPath) {
    std::string root = PrefixRoot() + "/dosdevices/";
    std::string bestTarget;
    char bestDrive = 'z';
    for (char drive = 'a'; drive <= 'z'; ++drive) {
        std::string target = RealPath(root + drive + ":");
        if (target.empty())
            continue;
        // The added slash keeps a drive at /home/al from claiming /home/alice. Targets are
        // resolved paths, so a hostPath that runs through links may not match.
        bool holds = target == "/" || hostPath == target ||
                     hostPath.compare(0, target.size() + 1, target + "/") == 0;
        // The longest target wins: a file under drive_c gets C: although Z: at "/" holds it too.
        // On a tie the earlier letter stays.
        if (holds && (bestTarget.empty() || target.size() > bestTarget.size())) {
            bestTarget = target;
            bestDrive = drive;
        }
    }
    // A target of "/" must not be cut off, since its slash also begins the tail: "/tmp/x" gives
    // "Z:\tmp\x".
    std::string tail = bestTarget == "/" ? hostPath : hostPath.substr(bestTarget.size());
    std::string windows(1, char(toupper((unsigned char)bestDrive)));
    windows += ":";
    for (char c : tail)
        windows += c == '/' ? '\\' : c;
    // The drive's own target leaves no tail, and "C:" alone would not name the root.
    if (windows.size() == 2)
        windows += '\\';
    return windows;
}
