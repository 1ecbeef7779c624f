#include "posix/machine/drives.h"

#include <ctype.h>
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "posix/machine/prefix.h"

namespace {

std::mutex drivesLock;

// Each drive link is resolved once in a process: a run writes all its files through the drive it
// found at its first path, and doesn't walk the prefix's path again for each of them.
std::unordered_map<std::string, std::string> driveTargets;

std::string DriveTarget(const std::string& link) {
    auto known = driveTargets.find(link);
    if (known != driveTargets.end())
        return known->second;
    char resolved[PATH_MAX];
    std::string target = realpath(link.c_str(), resolved) != nullptr ? resolved : "";
    if (!target.empty())
        driveTargets.emplace(link, target);
    return target;
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string DriveRoot(char drive) {
    std::lock_guard<std::mutex> hold(drivesLock);
    // A drive resolved before proves that the machine is there already.
    std::string link = ConfiguredPrefix() + "/dosdevices/" + drive + ":";
    std::string root = driveTargets.count(link) != 0 ? DriveTarget(link) : std::string();
    // Nothing is made on the machine to read from Z:, the host's root on any prefix: the
    // installer checks its own file there before it may change anything. Found so, Z: stays
    // the host's root for the run, as the machine made later has it.
    if (root.empty() && drive == 'z' && !Exists(ConfiguredPrefix() + "/dosdevices")) {
        root = "/";
        driveTargets.emplace(link, root);
    }
    if (root.empty())
        root = DriveTarget(PrefixRoot() + "/dosdevices/" + drive + ":");
    return root;
}

std::string WindowsPathOf(const std::string& hostPath) {
    std::lock_guard<std::mutex> hold(drivesLock);
    // A prefix not made yet has no drive but Z:, and is not made to find that out.
    std::string root = ConfiguredPrefix() + "/dosdevices/";
    // One listing tells which drives there are; resolving all 26 names would walk the prefix's
    // path once for each.
    bool present['z' - 'a' + 1] = {};
    if (DIR* devices = opendir(root.c_str())) {
        while (const dirent* entry = readdir(devices)) {
            const char* name = entry->d_name;
            if (name[0] >= 'a' && name[0] <= 'z' && name[1] == ':' && name[2] == '\0')
                present[name[0] - 'a'] = true;
        }
        closedir(devices);
    }
    std::string bestTarget;
    char bestDrive = 'z';
    for (char drive = 'a'; drive <= 'z'; ++drive) {
        if (!present[drive - 'a'])
            continue;
        std::string target = DriveTarget(root + drive + ":");
        if (target.empty())
            continue;
        bool holds = target == "/" || hostPath == target ||
                     hostPath.compare(0, target.size() + 1, target + "/") == 0;
        if (holds && (bestTarget.empty() || target.size() > bestTarget.size())) {
            bestTarget = target;
            bestDrive = drive;
        }
    }
    std::string tail = bestTarget == "/" ? hostPath : hostPath.substr(bestTarget.size());
    std::string windows(1, char(toupper((unsigned char)bestDrive)));
    windows += ":";
    for (char c : tail)
        windows += c == '/' ? '\\' : c;
    if (windows.size() == 2)
        windows += '\\';
    return windows;
}
