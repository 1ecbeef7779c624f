#include "desktop/shortcuts.h"

#include "common/paths.h"

namespace {

bool Chosen(const SetupOptions& options, LinkFolder folder) {
    switch (folder) {
    case LinkFolder::StartMenu:
        return options.startMenuShortcut != 0;
    case LinkFolder::Desktop:
        return options.desktopShortcut != 0;
    case LinkFolder::Group:
        break;
    }
    return options.programGroup != 0;
}

// When the longest target fits, every target does.
bool EveryTargetFits(const char* installDir) {
    PathBuffer target;
    for (size_t i = 0; i < kLinkCount; ++i)
        if (!JoinPath(target, installDir, kLinkTable[i].targetName))
            return false;
    return true;
}

} // namespace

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
    if (FAILED(result))
        ExitProcess(1);
    file->Release();
    link->Release();
    return result;
}

void InstallShortcuts(const SetupOptions& options) {
    if (!EveryTargetFits(options.installDir))
        return;
    PathBuffer target;
    PathBuffer folder;
    bool groupMade = false;
    for (size_t i = 0; i < kLinkCount; ++i) {
        const LinkRow& row = kLinkTable[i];
        if (!Chosen(options, row.folder))
            continue;
        if (row.folder != LinkFolder::Group) {
            if (!LinkFolderPath(row.folder, folder))
                continue;
        } else if (!groupMade) {
            if (!LinkFolderPath(row.folder, folder))
                return;
            SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
            CreateDirectoryA(folder, &security);
            groupMade = true;
        }
        JoinPath(target, options.installDir, row.targetName);
        CreateShortcut(target, folder, row.linkName, row.description);
    }
}
