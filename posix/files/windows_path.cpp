#include "posix/files/windows_path.h"

#include "common/windows_names.h"
#include "posix/files/path_components.h"
#include "posix/text/case_fold.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"
#include "posix/process/executable_path.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Windows matches names without regard to case for every letter it has.
std::string Folded(const std::string& name) {
    std::string folded = name;
    size_t at = 0;
    for (; at < folded.size() && (unsigned char)folded[at] < 0x80; ++at)
        folded[at] = char(FoldCase(char32_t(folded[at])));
    if (at == folded.size())
        return folded;
    std::u32string chars = Utf8ToChars(name);
    for (char32_t& c : chars)
        c = FoldCase(c);
    return CharsToUtf8(chars);
}

// Files are created on several threads at once; the caches below are theirs in turn.
std::recursive_mutex mappingLock;

// The names of the directories searched last, by their folded form. Installing thousands of
// files into one directory would otherwise read the whole directory again for every new file, and
// the links' lookups in the Start Menu and on the Desktop between those of the install directory
// would read it again each time if only one were kept. A listing holds while its directory's
// change and modification times stay as they were when it was read, or when this process last
// changed it itself: then its own open descriptor gives them again, without a walk of the path.
struct Listing {
    std::string dir;
    int descriptor = -1; // of the directory read, whose stamp a change of ours takes again
    struct stat stamp = {};
    std::unordered_map<std::string, std::string> names;
};
// The install directory, the two link folders and one more; the one used longest ago goes first.
constexpr size_t kListingsKept = 4;
std::vector<Listing> listings;

bool SameStamp(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

Listing* Kept(const std::string& dir) {
    for (Listing& listing : listings)
        if (listing.dir == dir)
            return &listing;
    return nullptr;
}

void Forget(Listing* listing) {
    close(listing->descriptor);
    listings.erase(listings.begin() + (listing - listings.data()));
}

// Marks listing as the one used last; gives where it is now.
Listing* Used(Listing* listing) {
    std::rotate(listings.begin() + (listing - listings.data()),
                listings.begin() + (listing - listings.data()) + 1, listings.end());
    return &listings.back();
}

Listing* ReadListing(const std::string& dir) {
    struct stat stamp;
    if (stat(dir.c_str(), &stamp) != 0)
        return nullptr;
    Listing* kept = Kept(dir);
    if (kept != nullptr && SameStamp(kept->stamp, stamp))
        return Used(kept);
    DIR* entries = opendir(dir.c_str());
    if (entries == nullptr)
        return nullptr;
    if (kept != nullptr)
        Forget(kept);
    // The stamp is the read directory's own, taken before its names are.
    int descriptor = fcntl(dirfd(entries), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0 || fstat(descriptor, &stamp) != 0) {
        if (descriptor >= 0)
            close(descriptor);
        closedir(entries);
        return nullptr;
    }
    if (listings.size() == kListingsKept)
        Forget(&listings.front());
    listings.emplace_back();
    Listing& listing = listings.back();
    listing.dir = dir;
    listing.descriptor = descriptor;
    listing.stamp = stamp;
    while (const dirent* entry = readdir(entries))
        listing.names.emplace(Folded(entry->d_name), entry->d_name);
    closedir(entries);
    return &listing;
}

// known, when given, is what stat just gave for dir.
Listing* ListingHolds(const std::string& dir, const struct stat* known) {
    struct stat stamp;
    Listing* kept = Kept(dir);
    if (kept == nullptr || (known == nullptr && stat(dir.c_str(), &stamp) != 0))
        return nullptr;
    return SameStamp(kept->stamp, known != nullptr ? *known : stamp) ? Used(kept) : nullptr;
}

// The entry of dir whose name equals component without regard to case; component itself when
// there is none, so a new entry keeps the case it was given. An exact match wins.
std::string MatchComponent(const std::string& dir, const std::string& component,
                           const struct stat* known = nullptr) {
    Listing* listing = ListingHolds(dir, known);
    if (listing == nullptr &&
        (Exists(dir + "/" + component) || (listing = ReadListing(dir)) == nullptr))
        return component;
    auto found = listing->names.find(Folded(component));
    if (found == listing->names.end() || found->second == component ||
        Exists(dir + "/" + component))
        return component;
    return found->second;
}

// The host directory of the path mapped last, so that a run of paths in one directory resolves
// the components before the last only once. It holds while the directory is the same directory.
struct MappedParent {
    std::string key; // base and the components before the last, as given
    std::string host;
    struct stat hostStamp = {};
};
MappedParent mappedParent;

bool SameDirectory(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

} // namespace

bool MapWindowsPath(const char* path, std::string* hostPath, DWORD* error) {
    return MapUtf8WindowsPath(AnsiToUtf8(path), hostPath, error);
}

bool MapUtf8WindowsPath(const std::string& text, std::string* hostPath, DWORD* error) {
    std::lock_guard<std::recursive_mutex> hold(mappingLock);
    std::string base;
    size_t rest = 0;
    if (text.size() >= 2 && isalpha((unsigned char)text[0]) && text[1] == ':') {
        base = DriveRoot(char(tolower((unsigned char)text[0])));
        if (base.empty()) {
            // The program reads its own file by its host path whatever drives the machine has:
            // kept outside all of them, it is named on Z: even where there is no Z:.
            std::string own = ExecutableHostPath();
            if (!own.empty() && Folded(text) == Folded(WindowsPathOf(own))) {
                *hostPath = own;
                return true;
            }
            *error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        rest = 2;
    } else if (text.size() >= 2 && (text[0] == '\\' || text[0] == '/') &&
               (text[1] == '\\' || text[1] == '/')) {
        *error = ERROR_BAD_PATHNAME;
        return false;
    } else if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
        base = "/";
    } else if (!text.empty()) {
        base = CurrentDirectory();
    } else {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }

    std::vector<std::string> components;
    auto valid = [](std::string* component) {
        while (!component->empty() && (component->back() == '.' || component->back() == ' '))
            component->pop_back();
        return IsWindowsFileName(component->c_str(), component->size());
    };
    if (!ResolveComponents(text, rest, "\\/", valid, &components)) {
        *error = ERROR_INVALID_NAME;
        return false;
    }

    std::string key = base;
    for (size_t i = 0; i + 1 < components.size(); ++i)
        key += "\\" + components[i];
    std::string host;
    struct stat stamp;
    bool stamped = false;
    if (!components.empty() && mappedParent.key == key &&
        stat(mappedParent.host.c_str(), &stamp) == 0 &&
        SameDirectory(stamp, mappedParent.hostStamp)) {
        host = mappedParent.host;
        stamped = true;
    } else {
        host = base == "/" ? std::string() : base;
        for (size_t i = 0; i + 1 < components.size(); ++i)
            host += "/" + MatchComponent(host.empty() ? "/" : host, components[i]);
        if (!components.empty() && stat(host.empty() ? "/" : host.c_str(), &stamp) == 0 &&
            S_ISDIR(stamp.st_mode)) {
            mappedParent.key = key;
            mappedParent.host = host;
            mappedParent.hostStamp = stamp;
            stamped = true;
        }
    }
    if (!components.empty())
        host += "/" + MatchComponent(host.empty() ? "/" : host, components.back(),
                                     stamped ? &stamp : nullptr);
    *hostPath = host.empty() ? "/" : host;
    return true;
}

void NoteEntryChanged(const std::string& hostPath, bool present) {
    std::lock_guard<std::recursive_mutex> hold(mappingLock);
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos)
        return;
    std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
    Listing* listing = Kept(dir);
    if (listing == nullptr)
        return;
    struct stat stamp;
    if (fstat(listing->descriptor, &stamp) != 0) {
        Forget(listing);
        return;
    }
    std::string name = hostPath.substr(slash + 1);
    if (present)
        listing->names.emplace(Folded(name), name);
    else
        listing->names.erase(Folded(name));
    listing->stamp = stamp;
}
