#include "uninstall/installation.h"

#include <ctype.h>
#include <string.h>

#include <string>

#include "common/product_files.h"
#include "common/windows_names.h"
#include "common/windows_api.h"
#include "shell_and_registry/registry_entries.h"
#include "shell_and_registry/shortcuts.h"
#include "uninstall/recorded_files.h"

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

// The path as Windows reads it: "/" as "\", empty components folded, the trailing dots and blanks
// Windows drops taken off each component, the drive letter in upper case. False for anything but
// a full path on a drive, and for a "." or ".." component or a name Windows refuses, which could
// let the path name another folder than it spells.
bool TextualForm(const char* path, PathBuffer form) {
    if (!isalpha((unsigned char)path[0]) || path[1] != ':' ||
        (path[2] != '\0' && path[2] != '\\' && path[2] != '/'))
        return false;
    std::string text = {char(toupper((unsigned char)path[0])), ':'};
    for (const char* start = path + 2; *start != '\0';) {
        start += strspn(start, "\\/");
        size_t length = strcspn(start, "\\/");
        if (length == 0)
            break;
        std::string component(start, length);
        start += length;
        if (component == "." || component == "..")
            return false;
        while (!component.empty() && (component.back() == '.' || component.back() == ' '))
            component.pop_back();
        if (!IsWindowsFileName(component.c_str(), component.size()))
            return false;
        text += "\\" + component;
    }
    if (text.size() == 2)
        text += '\\';
    return CopyPath(form, text.c_str());
}

// The one name of the folder at path: when it is there, the name Windows gives what it opens, so
// that a link or another drive's way to it ends at the folder itself; else its textual form.
bool CanonicalForm(const char* path, PathBuffer form) {
    if (!TextualForm(path, form))
        return false;
    HANDLE folder = CreateFileA(form, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return true;
    char final[MAX_PATH + 8];
    DWORD length = GetFinalPathNameByHandleA(folder, final, sizeof final,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(folder);
    const char* name = strncmp(final, "\\\\?\\", 4) == 0 ? final + 4 : final;
    PathBuffer resolved;
    if (length > 0 && length < sizeof final && TextualForm(name, resolved))
        CopyPath(form, resolved);
    return true;
}

// The canonical form of one of the user's folders; false when there is none.
bool CanonicalFolder(int folderId, PathBuffer form) {
    PathBuffer path;
    GetSpecialFolderPath(folderId, path);
    return path[0] != '\0' && CanonicalForm(path, form);
}

bool CanonicalWindowsFolder(PathBuffer form) {
    PathBuffer path;
    UINT length = GetWindowsDirectoryA(path, MAX_PATH);
    return length > 0 && length < MAX_PATH && CanonicalForm(path, form);
}

bool SameOrHolds(const char* folder, const char* path) {
    return SameText(folder, path) || InDirectory(path, folder);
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
    PathBuffer form;
    if (!CanonicalForm(dir, form))
        return Refusal::NotAFullPath;
    if (strlen(form) == 3)
        return Refusal::DriveRoot;
    PathBuffer windows;
    bool hasWindows = CanonicalWindowsFolder(windows);
    if (hasWindows && SameOrHolds(windows, form))
        return Refusal::WindowsFolder;
    PathBuffer profile;
    bool hasProfile = CanonicalFolder(CSIDL_PROFILE, profile);
    if (hasProfile && SameText(form, profile))
        return Refusal::UserProfile;
    // The folder of the profiles, and every profile in it, another user's or the shared one.
    PathBuffer parent;
    PathBuffer profiles;
    if (hasProfile && ParentOf(profile, profiles) && strlen(profiles) > 3 &&
        (SameText(form, profiles) || (ParentOf(form, parent) && SameText(parent, profiles))))
        return Refusal::SharedFolder;
    if (hasWindows && InDirectory(windows, form))
        return Refusal::SharedFolder;
    for (int folderId : {CSIDL_PROFILE, CSIDL_DESKTOP, CSIDL_STARTMENU, CSIDL_PROGRAMS}) {
        PathBuffer folder;
        if (CanonicalFolder(folderId, folder) && SameOrHolds(form, folder))
            return Refusal::SharedFolder;
    }
    return Refusal::None;
}

bool ProductPresent(const char* dir) {
    PathBuffer path;
    for (const InstalledFile& file : InstalledFilesOf(dir))
        if (JoinPath(path, dir, file.name.c_str()) &&
            StateOfInstalled(path, file) == FileState::AsInstalled)
            return true;
    return false;
}

bool FindEntry(const char* path, WIN32_FIND_DATAA* found) {
    HANDLE search = FindFirstFileA(path, found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}
