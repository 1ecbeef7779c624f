#include "posix/files/windows_path.h"

#include "common/windows_names.h"
#include "posix/files/host_error.h"
#include "posix/files/path_components.h"
#include "posix/text/case_fold.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"
#include "posix/process/executable_path.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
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

// An open directory; a thread creating a file through it keeps it open while it does, whatever
// becomes of its listing meanwhile.
class DirectoryDescriptor {
public:
    explicit DirectoryDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~DirectoryDescriptor() { close(descriptor_); }
    DirectoryDescriptor(const DirectoryDescriptor&) = delete;
    DirectoryDescriptor& operator=(const DirectoryDescriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// The names of the directories searched last, by their folded form. Installing thousands of
// files into one directory would otherwise read the whole directory again for every new file, and
// the links' lookups in the Start Menu and on the Desktop between those of the install directory
// would read it again each time if only one were kept. A listing holds while its directory's
// change and modification times stay as they were when it was read, or when this process last
// changed it itself: then its own open descriptor gives them again, without a walk of the path.
//
// A directory this process made is read once, as it was made, and its listing then holds for as
// long as it is kept: its names are the ones this process gave it. Another program that adds a
// name there meanwhile is not looked for; the exclusive create still refuses its exact name, and
// one differing only in case gets a file of its own beside it. A new file is created through the
// descriptor held, so it lands in the directory made, whatever has become of its path.
//
// Creating files on several threads, each outside the lock, changes a directory's times while
// others look: its listing then holds while any of them is under way, and takes the times again
// once none is. A name another program adds meanwhile is not looked for, as in a directory made.
struct Listing {
    std::string dir;
    // Of the directory read, whose stamp a change of ours takes again.
    std::shared_ptr<const DirectoryDescriptor> descriptor;
    struct stat stamp = {};
    bool made = false;
    int creating = 0; // new files being created in it by this process, outside the lock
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

bool SameDirectory(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Listing* Kept(const std::string& dir) {
    for (Listing& listing : listings)
        if (listing.dir == dir)
            return &listing;
    return nullptr;
}

void Forget(Listing* listing) {
    listings.erase(listings.begin() + (listing - listings.data()));
}

// Marks listing as the one used last; gives where it is now.
Listing* Used(Listing* listing) {
    std::rotate(listings.begin() + (listing - listings.data()),
                listings.begin() + (listing - listings.data()) + 1, listings.end());
    return &listings.back();
}

// made: the directory is one this process has just made, whose listing then holds as it is.
Listing* ReadListing(const std::string& dir, bool made = false) {
    struct stat stamp;
    Listing* kept = Kept(dir);
    if (kept != nullptr && kept->made && !made)
        return Used(kept);
    if (!made && stat(dir.c_str(), &stamp) != 0)
        return nullptr;
    if (kept != nullptr && !made && SameStamp(kept->stamp, stamp))
        return Used(kept);
    int opened = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* entries = opened >= 0 ? fdopendir(opened) : nullptr;
    if (entries == nullptr) {
        if (opened >= 0)
            close(opened);
        return nullptr;
    }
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
    listing.descriptor = std::make_shared<const DirectoryDescriptor>(descriptor);
    listing.stamp = stamp;
    listing.made = made;
    while (const dirent* entry = readdir(entries))
        listing.names.emplace(Folded(entry->d_name), entry->d_name);
    closedir(entries);
    return &listing;
}

// known, when given, is what stat just gave for dir.
Listing* ListingHolds(const std::string& dir, const struct stat* known) {
    struct stat stamp;
    Listing* kept = Kept(dir);
    if (kept != nullptr && kept->made)
        return Used(kept);
    if (kept == nullptr || (known == nullptr && stat(dir.c_str(), &stamp) != 0))
        return nullptr;
    const struct stat& now = known != nullptr ? *known : stamp;
    bool ours = kept->creating > 0 && SameDirectory(kept->stamp, now);
    return ours || SameStamp(kept->stamp, now) ? Used(kept) : nullptr;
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

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

} // namespace

namespace {

enum class Parsed { kComponents, kOwnFile, kRefused };

// The base directory and the components of text, or the host path of the program's own file.
Parsed Parse(const std::string& text, std::string* base, std::vector<std::string>* components,
             std::string* own, DWORD* error) {
    size_t rest = 0;
    if (text.size() >= 2 && isalpha((unsigned char)text[0]) && text[1] == ':') {
        *base = DriveRoot(char(tolower((unsigned char)text[0])));
        if (base->empty()) {
            // The program reads its own file by its host path whatever drives the machine has:
            // kept outside all of them, it is named on Z: even where there is no Z:.
            *own = ExecutableHostPath();
            if (!own->empty() && Folded(text) == Folded(WindowsPathOf(*own)))
                return Parsed::kOwnFile;
            *error = ERROR_PATH_NOT_FOUND;
            return Parsed::kRefused;
        }
        rest = 2;
    } else if (text.size() >= 2 && (text[0] == '\\' || text[0] == '/') &&
               (text[1] == '\\' || text[1] == '/')) {
        *error = ERROR_BAD_PATHNAME;
        return Parsed::kRefused;
    } else if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
        *base = "/";
    } else if (!text.empty()) {
        *base = CurrentDirectory();
    } else {
        *error = ERROR_PATH_NOT_FOUND;
        return Parsed::kRefused;
    }
    auto valid = [](std::string* component) {
        while (!component->empty() && (component->back() == '.' || component->back() == ' '))
            component->pop_back();
        return IsWindowsFileName(component->c_str(), component->size());
    };
    if (!ResolveComponents(text, rest, "\\/", valid, components)) {
        *error = ERROR_INVALID_NAME;
        return Parsed::kRefused;
    }
    return Parsed::kComponents;
}

// base and the components before the last, as given.
std::string ParentKey(const std::string& base, const std::vector<std::string>& components) {
    std::string key = base;
    for (size_t i = 0; i + 1 < components.size(); ++i)
        key += "\\" + components[i];
    return key;
}

std::string MapComponents(const std::string& base, const std::vector<std::string>& components) {
    std::string key = ParentKey(base, components);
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
    return host.empty() ? "/" : host;
}

// The listing a new file of these components may be created through without a look of its own:
// that of the directory mapped last, while it is the same directory and its listing holds.
Listing* ListingToCreateIn(const std::string& base, const std::vector<std::string>& components) {
    if (mappedParent.key != ParentKey(base, components))
        return nullptr;
    Listing* listing = Kept(mappedParent.host);
    if (listing == nullptr || listing->made)
        return listing;
    struct stat stamp;
    if (stat(mappedParent.host.c_str(), &stamp) != 0 ||
        !SameDirectory(stamp, mappedParent.hostStamp))
        return nullptr;
    return ListingHolds(mappedParent.host, &stamp);
}

int Created(int descriptor, DWORD* error) {
    if (descriptor < 0)
        *error = errno == EEXIST ? ERROR_FILE_EXISTS : WindowsErrorOf(errno);
    return descriptor;
}

} // namespace

bool MapWindowsPath(const char* path, std::string* hostPath, DWORD* error) {
    return MapUtf8WindowsPath(AnsiToUtf8(path), hostPath, error);
}

bool MapUtf8WindowsPath(const std::string& text, std::string* hostPath, DWORD* error) {
    std::lock_guard<std::recursive_mutex> hold(mappingLock);
    std::string base;
    std::vector<std::string> components;
    switch (Parse(text, &base, &components, hostPath, error)) {
    case Parsed::kOwnFile:
        return true;
    case Parsed::kRefused:
        return false;
    case Parsed::kComponents:
        break;
    }
    *hostPath = MapComponents(base, components);
    return true;
}

int CreateNewWindowsFile(const char* path, bool readable, DWORD* error) {
    const int kNew = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    std::unique_lock<std::recursive_mutex> hold(mappingLock);
    std::string base;
    std::string host;
    std::vector<std::string> components;
    Parsed parsed = Parse(AnsiToUtf8(path), &base, &components, &host, error);
    if (parsed == Parsed::kRefused)
        return -1;
    if (parsed == Parsed::kComponents && !components.empty()) {
        Listing* listing = ListingToCreateIn(base, components);
        const std::string& name = components.back();
        std::string folded = Folded(name);
        // No name of any case in a listing that holds: the create alone is the look. The name
        // is known from now on, while other threads create files beside it.
        if (listing != nullptr && listing->names.emplace(folded, name).second) {
            listing = Used(listing);
            ++listing->creating;
            std::string dir = listing->dir;
            std::shared_ptr<const DirectoryDescriptor> through = listing->descriptor;
            hold.unlock();
            int descriptor = openat(through->get(), name.c_str(), kNew, 0666);
            int cause = errno;
            hold.lock();
            Listing* still = Kept(dir);
            if (still != nullptr && still->descriptor == through) {
                --still->creating;
                // Taken by another program meanwhile, it stays known; otherwise it is not there.
                if (descriptor < 0 && cause != EEXIST)
                    still->names.erase(folded);
                if (!still->made && still->creating == 0 &&
                    fstat(through->get(), &still->stamp) != 0)
                    Forget(still);
            }
            errno = cause;
            return Created(descriptor, error);
        }
        host = MapComponents(base, components);
    }
    int descriptor = open(host.c_str(), kNew, 0666);
    if (descriptor >= 0)
        NoteEntryChanged(host, true);
    return Created(descriptor, error);
}

void NoteDirectoryMade(const std::string& hostPath) {
    std::lock_guard<std::recursive_mutex> hold(mappingLock);
    ReadListing(hostPath, true);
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
    if (!listing->made && fstat(listing->descriptor->get(), &stamp) != 0) {
        Forget(listing);
        return;
    }
    std::string name = hostPath.substr(slash + 1);
    if (present)
        listing->names.emplace(Folded(name), name);
    else
        listing->names.erase(Folded(name));
    if (!listing->made)
        listing->stamp = stamp;
}
