#include "uninstall/installation.h"

#include <ctype.h>
#include <string.h>

#include "common/product_files.h"
#include "common/windows_api.h"
#include "shell_and_registry/registry_entries.h"
#include "shell_and_registry/shortcuts.h"

namespace {

bool SameTextN(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
            return false;
        if (a[i] == '\0')
            return true;
    }
    return true;
}

// Without trailing separators, except the one of a drive's root.
void DropTrailingSeparators(char* path) {
    size_t length = strlen(path);
    while (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/'))
        path[--length] = '\0';
    if (length == 2 && path[1] == ':')
        strcpy(path + 2, "\\");
}

// The directory part of path, or false when it has none.
bool ParentOf(const char* path, PathBuffer parent) {
    const char* last = strrchr(path, '\\');
    if (last == nullptr || !CopyPath(parent, path))
        return false;
    parent[last - path] = '\0';
    return true;
}

const char* FileNameOf(const char* path) {
    const char* last = strrchr(path, '\\');
    return last != nullptr ? last + 1 : path;
}

// The uninstall entry's command without its quotation marks; false when there is none.
bool EntryCommand(PathBuffer command) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char data[MAX_PATH + 2] = "";
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, "UninstallString", nullptr, &type,
                                   reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    command[0] = '\0';
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return true;
    data[size < sizeof data ? size : sizeof data - 1] = '\0';
    char* text = data;
    size_t length = strlen(text);
    if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
        text[length - 1] = '\0';
        ++text;
    }
    CopyPath(command, text);
    return true;
}

// A "." or ".." component would let a path name another folder than it spells.
bool HasDotComponent(const char* path) {
    for (const char* start = path;; ++start) {
        const char* end = strchr(start, '\\');
        size_t length = end != nullptr ? size_t(end - start) : strlen(start);
        if ((length == 1 || length == 2) && strncmp(start, "..", length) == 0)
            return true;
        if (end == nullptr)
            return false;
        start = end;
    }
}

} // namespace

bool SameText(const char* a, const char* b) {
    return strlen(a) == strlen(b) && SameTextN(a, b, strlen(a));
}

bool InDirectory(const char* path, const char* dir) {
    size_t length = strlen(dir);
    return strlen(path) > length + 1 && SameTextN(path, dir, length) && path[length] == '\\';
}

bool FindInstallation(const char* fromDir, Installation* found) {
    found->dir[0] = '\0';
    PathBuffer command;
    found->entryPresent = EntryCommand(command);
    PathBuffer own;
    DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
    bool ownFits = length > 0 && length < MAX_PATH;
    if (fromDir != nullptr) {
        if (!CopyPath(found->dir, fromDir))
            return false;
    } else if (ownFits && SameText(FileNameOf(own), kUninstallerFile)) {
        ParentOf(own, found->dir);
    } else if (!found->entryPresent || !ParentOf(command, found->dir)) {
        return false;
    }
    DropTrailingSeparators(found->dir);
    PathBuffer uninstaller;
    found->entryNamesDir = found->entryPresent && found->dir[0] != '\0' &&
                           JoinPath(uninstaller, found->dir, kUninstallerFile) &&
                           SameText(command, uninstaller);
    return found->dir[0] != '\0';
}

Refusal RefusalFor(const char* dir) {
    if (!isalpha((unsigned char)dir[0]) || dir[1] != ':')
        return Refusal::NotAFullPath;
    if (dir[2] == '\0' || (dir[2] == '\\' && dir[3] == '\0'))
        return Refusal::DriveRoot;
    if (dir[2] != '\\' || strchr(dir, '/') != nullptr || HasDotComponent(dir))
        return Refusal::NotAFullPath;
    PathBuffer windows;
    UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        DropTrailingSeparators(windows);
        if (SameText(dir, windows) || InDirectory(dir, windows))
            return Refusal::WindowsFolder;
    }
    PathBuffer profile;
    GetSpecialFolderPath(CSIDL_PROFILE, profile);
    DropTrailingSeparators(profile);
    if (profile[0] != '\0' && SameText(dir, profile))
        return Refusal::UserProfile;
    return Refusal::None;
}

FileState StateOf(const char* path, const ProductFile& file) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return FileState::Missing;
    FindClose(search);
    bool asInstalled = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       found.nFileSizeHigh == 0 && found.nFileSizeLow == file.length;
    return asInstalled ? FileState::AsInstalled : FileState::Changed;
}

bool ProductPresent(const char* dir) {
    PathBuffer path;
    for (const ProductFile& file : kProductFiles)
        if (!SameText(file.name, kUninstallerFile) && JoinPath(path, dir, file.name) &&
            StateOf(path, file) == FileState::AsInstalled)
            return true;
    return false;
}
