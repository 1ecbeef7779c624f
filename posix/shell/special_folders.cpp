#include "posix/api/special_folders.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "posix/files/windows_path.h"
#include "posix/machine/prefix.h"
#include "posix/text/code_page.h"

namespace {

// Marks an item of ours, so that a list from anywhere else is refused.
const BYTE kFolderItemTag[4] = {'P', 'A', 'T', 'H'};

bool FolderPath(int folder, std::string* path) {
    std::string profile = "C:\\users\\" + UserName();
    std::string startMenu = profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
    switch (folder) {
    case CSIDL_DESKTOP:
        *path = profile + "\\Desktop";
        return true;
    case CSIDL_STARTMENU:
        *path = startMenu;
        return true;
    case CSIDL_PROGRAMS:
        *path = startMenu + "\\Programs";
        return true;
    case CSIDL_PROFILE:
        *path = profile;
        return true;
    default:
        return false;
    }
}

// Makes each missing folder on path, from the drive down; existing ones are matched without
// regard to case and followed when they are links.
DWORD MakeFolders(const std::string& path) {
    for (size_t end = path.find('\\', 3);; end = path.find('\\', end + 1)) {
        std::string level = path.substr(0, end);
        std::string host;
        DWORD error = ERROR_SUCCESS;
        if (!MapWindowsPath(level.c_str(), &host, &error))
            return error;
        struct stat info;
        if (stat(host.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return ERROR_PATH_NOT_FOUND;
        } else if (lstat(host.c_str(), &info) == 0) {
            // A link to nothing: the folder it names is not ours to make.
            return ERROR_PATH_NOT_FOUND;
        } else if (mkdir(host.c_str(), 0777) != 0) {
            return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
        }
        if (end == std::string::npos)
            return ERROR_SUCCESS;
    }
}

} // namespace

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
    if (list == nullptr)
        return E_INVALIDARG;
    *list = nullptr;
    std::string path;
    if (!FolderPath(folder, &path))
        return E_INVALIDARG;
    path = Utf8ToAnsi(path);
    DWORD error = MakeFolders(path);
    if (error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);

    size_t itemSize = sizeof(uint16_t) + sizeof kFolderItemTag + path.size() + 1;
    if (itemSize > 0xFFFF)
        return E_INVALIDARG;
    BYTE* bytes = static_cast<BYTE*>(CoTaskMemAlloc(itemSize + sizeof(uint16_t)));
    if (bytes == nullptr)
        return E_OUTOFMEMORY;
    uint16_t size = uint16_t(itemSize);
    memcpy(bytes, &size, sizeof size);
    memcpy(bytes + sizeof size, kFolderItemTag, sizeof kFolderItemTag);
    memcpy(bytes + sizeof size + sizeof kFolderItemTag, path.c_str(), path.size() + 1);
    memset(bytes + itemSize, 0, sizeof(uint16_t));
    *list = reinterpret_cast<LPITEMIDLIST>(bytes);
    return S_OK;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    if (list == nullptr)
        return FALSE;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(list);
    uint16_t size;
    memcpy(&size, bytes, sizeof size);
    size_t header = sizeof size + sizeof kFolderItemTag;
    if (size <= header || memcmp(bytes + sizeof size, kFolderItemTag, sizeof kFolderItemTag) != 0)
        return FALSE;
    const char* folder = reinterpret_cast<const char*>(bytes + header);
    size_t length = strnlen(folder, size - header);
    if (length >= MAX_PATH || length == size - header)
        return FALSE;
    memcpy(path, folder, length + 1);
    return TRUE;
}
