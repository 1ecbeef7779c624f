#include "shell_and_registry/shortcuts.h"

#include "common/paths.h"

int GetSpecialFolderPath(int folderId, char* folderPath) {
    folderPath[0] = '\0';
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folderId, &list)) && list != nullptr) {
        if (!SHGetPathFromIDList(list, folderPath))
            folderPath[0] = '\0';
        CoTaskMemFree(list);
    }
    return 1;
}

bool LinkFolderPath(LinkFolder folder, PathBuffer path) {
    GetSpecialFolderPath(SpecialFolderOf(folder), path);
    if (path[0] != '\0' && (folder != LinkFolder::Group || AppendPath(path, kGroupFolderName)))
        return true;
    path[0] = '\0';
    return false;
}

HRESULT CreateShortcut(const char* target, const char* folder, const char* linkName,
                       const char* description) {
    PathBuffer linkPath;
    if (!CopyPath(linkPath, folder) || !AppendPath(linkPath, linkName))
        return E_INVALIDARG;
    DeleteFileA(linkPath);

    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkA, reinterpret_cast<LPVOID*>(&link));
    if (FAILED(result))
        return result;
    link->SetPath(target);
    link->SetDescription(description);

    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(result)) {
        link->Release();
        return result;
    }
    WCHAR widePath[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH);
    result = file->Save(widePath, TRUE);
    file->Release();
    link->Release();
    return result;
}
