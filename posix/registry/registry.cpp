#include "posix/api/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "posix/files/file_replace.h"
#include "posix/files/file_time.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"
#include "posix/registry/registry_hooks.h"
#include "posix/registry/wine_registry_file.h"
#include "posix/registry/wine_server.h"
#include "posix/machine/prefix.h"

namespace {

struct OpenKey {
    std::string prefix;
    std::string path;
};

std::set<OpenKey*> openKeys;

// A hive file as this process last read or wrote it, parsed, so that a change costs no parse of a
// hive of thousands of keys. It stands for the file only while the file holds exactly these
// bytes: a file changed by anyone else, in any way (replaced, or rewritten in place within one
// tick of the clock, its size and times as they were), is parsed afresh.
struct KnownHive {
    std::string text; // empty when there is none
    WineRegistryFile hive;
    std::string next; // where the next text is made, so that its room is made once
};

std::map<std::string, KnownHive> knownHives; // by the path of the file

// Serialises the read-change-write of one prefix's hive between processes. The hive itself is
// replaced by rename on every write, so the lock is taken on a file that stays.
class HiveLock {
public:
    explicit HiveLock(const std::string& prefix)
        : fd_(open((prefix + "/system.reg.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~HiveLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// A crash at any point leaves the old file or the new one whole, never a mixture.
bool ReplaceHive(const std::string& path, const std::string& text) {
    return ReplaceFileContents(path, text.data(), text.size()) == ERROR_SUCCESS;
}

enum class Read { Same, Other, Missing, Failed };

// Reads the file at path: Same when it holds exactly known, which is compared piece by piece
// without a copy of the file being made; else Other, with its bytes in *text.
Read ReadHiveFile(const std::string& path, const std::string& known, std::string* text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Read::Missing : Read::Failed;
    auto failed = [fd] {
        close(fd);
        return Read::Failed;
    };
    if (!known.empty()) {
        char buffer[65536];
        size_t at = 0;
        bool same = true;
        ssize_t got;
        while (same && (got = read(fd, buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failed();
            same = at + size_t(got) <= known.size() && memcmp(buffer, &known[at], size_t(got)) == 0;
            at += size_t(got);
        }
        if (same && at == known.size()) {
            close(fd);
            return Read::Same;
        }
        if (lseek(fd, 0, SEEK_SET) != 0)
            return failed();
    }
    struct stat info;
    size_t size = fstat(fd, &info) == 0 && info.st_size > 0 ? size_t(info.st_size) : 0;
    // Room for the size the file has; a file that grows meanwhile is read on to its end.
    text->resize(size + 1);
    size_t have = 0;
    for (;;) {
        if (have == text->size())
            text->resize(have * 2);
        ssize_t got = read(fd, &(*text)[have], text->size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed();
        if (got == 0)
            break;
        have += size_t(got);
    }
    close(fd);
    text->resize(have);
    return Read::Other;
}

// The hive's file; when it is a symbolic link, the file it points to, so the link stays.
std::string HivePath(const std::string& prefix) {
    std::string path = prefix + "/system.reg";
    char resolved[PATH_MAX];
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

// The hive the file at path holds now: the one known when the file is byte for byte as this
// process last read or wrote it, else the file parsed (a missing one as an empty hive) and known
// from then on. Null, with the error in *status, when the file can't be read or is no Wine hive.
WineRegistryFile* CurrentHive(const std::string& path, LONG* status) {
    KnownHive& known = knownHives[path];
    std::string text;
    switch (ReadHiveFile(path, known.text, &text)) {
    case Read::Same:
        return &known.hive;
    case Read::Failed:
        *status = ERROR_ACCESS_DENIED;
        return nullptr;
    case Read::Missing:
        text = WineRegistryFile::kEmptyMachineHive;
        break;
    case Read::Other:
        break;
    }
    if (!known.hive.Parse(text)) {
        knownHives.erase(path);
        *status = ERROR_BADDB;
        return nullptr;
    }
    known.text = std::move(text);
    return &known.hive;
}

// Applies change to the prefix's hive as it is on disk now, and writes it back when change says
// it changed something (it changes nothing when it says not).
LONG ChangeHive(const std::string& prefix, const std::function<bool(WineRegistryFile&)>& change) {
    HiveLock lock(prefix);
    if (!lock.held())
        return ERROR_ACCESS_DENIED;
    if (WineServerRunning(prefix)) {
        // Once a run: a caller that waits for the server tries again and again.
        static bool told = false;
        if (!told)
            fprintf(
                stderr,
                "Wine is running on the prefix %s, and would write its own registry over %s/"
                "system.reg when it ends.\nNothing was written to the registry. Wait until Wine "
                "has ended (or end it with \"wineserver -k\"), then run the installer or "
                "uninstaller again.\n",
                prefix.c_str(), prefix.c_str());
        told = true;
        return ERROR_SHARING_VIOLATION;
    }
    std::string path = HivePath(prefix);
    LONG status = ERROR_SUCCESS;
    WineRegistryFile* hive = CurrentHive(path, &status);
    if (hive == nullptr) {
        if (status == ERROR_BADDB)
            fprintf(stderr, "%s is not a Wine registry file; it was left as it is.\n",
                    path.c_str());
        return status;
    }
    if (!change(*hive))
        return ERROR_SUCCESS;
    KnownHive& known = knownHives[path];
    hive->Serialise(&known.next);
    if (!ReplaceHive(path, known.next)) {
        // The file is as it was, and the hive no longer is.
        knownHives.erase(path);
        return ERROR_WRITE_FAULT;
    }
    known.text.swap(known.next);
    return ERROR_SUCCESS;
}

// The prefix's hive as it is on disk now, for reading; a missing file is an empty hive. It needs
// no lock: the file is only ever replaced whole.
LONG ReadHive(const std::string& prefix, const WineRegistryFile** hive) {
    LONG status = ERROR_SUCCESS;
    *hive = CurrentHive(HivePath(prefix), &status);
    return status;
}

bool Lookup(HKEY key, std::string* prefix, std::string* path) {
    if (key == HKEY_LOCAL_MACHINE) {
        *prefix = PrefixRoot();
        path->clear();
        return true;
    }
    OpenKey* open = reinterpret_cast<OpenKey*>(key);
    if (openKeys.count(open) == 0)
        return false;
    *prefix = open->prefix;
    *path = open->path;
    return true;
}

// The key subKey names below key: its prefix, its full path and the subkey as given (in UTF-8).
// A subkey that begins with a backslash is refused, as Windows refuses it.
LONG ResolveSubkey(HKEY key, LPCSTR subKey, std::string* prefix, std::string* path,
                   std::string* sub) {
    if (!Lookup(key, prefix, path))
        return ERROR_INVALID_HANDLE;
    *sub = AnsiToUtf8(subKey != nullptr ? subKey : "");
    if (!sub->empty() && (*sub)[0] == '\\')
        return ERROR_BAD_PATHNAME;
    if (!sub->empty())
        *path += (path->empty() ? "" : "\\") + *sub;
    return ERROR_SUCCESS;
}

} // namespace

void (*keyAsked)(const char* subKey) = nullptr;
LONG (*keyFault)(const std::string& subKey) = nullptr;

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (keyAsked != nullptr)
        keyAsked(subKey);
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string prefix, path, sub;
    LONG resolved = ResolveSubkey(key, subKey, &prefix, &path, &sub);
    if (resolved != ERROR_SUCCESS)
        return resolved;
    LONG fault = keyFault != nullptr ? keyFault(sub) : ERROR_SUCCESS;
    if (fault != ERROR_SUCCESS)
        return fault;
    LONG status = ChangeHive(
        prefix, [&](WineRegistryFile& hive) { return hive.CreateKey(path, FileTimeNow()); });
    if (status != ERROR_SUCCESS)
        return status;
    OpenKey* open = new OpenKey{prefix, path};
    openKeys.insert(open);
    *result = reinterpret_cast<HKEY>(open);
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::string prefix, path;
    if (!Lookup(key, &prefix, &path))
        return ERROR_INVALID_HANDLE;
    if (type != REG_SZ && type != REG_DWORD)
        return ERROR_INVALID_PARAMETER;
    if (data == nullptr && size > 0)
        return ERROR_NOACCESS;
    std::string name = AnsiToUtf8(valueName != nullptr ? valueName : "");
    if (type == REG_DWORD) {
        if (size != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        uint32_t number = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
        return ChangeHive(prefix, [&](WineRegistryFile& hive) {
            hive.SetDword(path, name, number, FileTimeNow());
            return true;
        });
    }
    std::string bytes(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
    if (!bytes.empty() && bytes.back() != '\0')
        bytes += '\0';
    std::u16string stored = CharsToUtf16(AnsiToChars(bytes));
    return ChangeHive(prefix, [&](WineRegistryFile& hive) {
        hive.SetString(path, name, stored, FileTimeNow());
        return true;
    });
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    OpenKey* open = reinterpret_cast<OpenKey*>(key);
    if (openKeys.erase(open) == 0)
        return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, DWORD, PHKEY result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string prefix, path, sub;
    LONG resolved = ResolveSubkey(key, subKey, &prefix, &path, &sub);
    if (resolved != ERROR_SUCCESS)
        return resolved;
    const WineRegistryFile* hive;
    LONG status = ReadHive(prefix, &hive);
    if (status != ERROR_SUCCESS)
        return status;
    if (!hive->HasKey(path))
        return ERROR_FILE_NOT_FOUND;
    OpenKey* open = new OpenKey{prefix, path};
    openKeys.insert(open);
    *result = reinterpret_cast<HKEY>(open);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    std::string prefix, path;
    if (!Lookup(key, &prefix, &path))
        return ERROR_INVALID_HANDLE;
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    const WineRegistryFile* hive;
    LONG status = ReadHive(prefix, &hive);
    if (status != ERROR_SUCCESS)
        return status;
    std::string text;
    if (!hive->GetString(path, AnsiToUtf8(valueName != nullptr ? valueName : ""), &text))
        return ERROR_FILE_NOT_FOUND;
    text = Utf8ToAnsi(text);
    if (type != nullptr)
        *type = REG_SZ;
    DWORD needed = DWORD(text.size() + 1);
    if (size == nullptr)
        return ERROR_SUCCESS;
    DWORD room = *size;
    *size = needed;
    if (data == nullptr)
        return ERROR_SUCCESS;
    if (room < needed)
        return ERROR_MORE_DATA;
    memcpy(data, text.c_str(), needed);
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    std::string prefix, path, sub;
    LONG resolved = ResolveSubkey(key, subKey, &prefix, &path, &sub);
    if (resolved != ERROR_SUCCESS)
        return resolved;
    if (sub.empty())
        return ERROR_BAD_PATHNAME;
    LONG fault = keyFault != nullptr ? keyFault(sub) : ERROR_SUCCESS;
    if (fault != ERROR_SUCCESS)
        return fault;
    WineRegistryFile::Removal removal = WineRegistryFile::Removal::Missing;
    LONG status = ChangeHive(prefix, [&](WineRegistryFile& hive) {
        removal = hive.DeleteKey(path);
        return removal == WineRegistryFile::Removal::Removed;
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (removal == WineRegistryFile::Removal::Missing)
        return ERROR_FILE_NOT_FOUND;
    return removal == WineRegistryFile::Removal::HasSubkeys ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}
