#include "desktop/shortcuts.h"

#include "common/paths.h"

namespace {

struct GroupLink {
    const char* fileName;
    const char* linkName;
    const char* description;
};

// The program group's links after the application's own, in the order they are made.
const GroupLink kGroupDocuments[] = {
    {"register.txt", "\\Trawlix register.lnk", "Link to register.txt file"},
    {"form.txt", "\\Trawlix form.lnk", "Link to registration form"},
    {"readme.txt", "\\Trawlix readme.lnk", "Link to Readme.txt file"},
    {"license.txt", "\\Trawlix license.lnk", "Link to License.txt file"},
    {"uninstall.exe", "\\Trawlix uninstall.lnk", "Link to Uninstall file"},
};

const char kApplicationDescription[] = "Link to Trawlix";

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
    PathBuffer target;
    PathBuffer folder;
    // "uninstall.exe" is the longest target name: when it fits, every target does.
    if (!JoinPath(target, options.installDir, "uninstall.exe") ||
        !JoinPath(target, options.installDir, "Trawlix.exe"))
        return;
    if (options.startMenuShortcut) {
        GetSpecialFolderPath(CSIDL_STARTMENU, folder);
        if (folder[0] != '\0')
            CreateShortcut(target, folder, "\\Trawlix.LNK", kApplicationDescription);
    }
    if (options.desktopShortcut) {
        GetSpecialFolderPath(CSIDL_DESKTOP, folder);
        if (folder[0] != '\0')
            CreateShortcut(target, folder, "\\Trawlix.LNK", kApplicationDescription);
    }
    if (!options.programGroup)
        return;
    GetSpecialFolderPath(CSIDL_PROGRAMS, folder);
    if (folder[0] == '\0' || !AppendPath(folder, "\\Trawlix"))
        return;
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    CreateDirectoryA(folder, &security);
    CreateShortcut(target, folder, "\\- Trawlix.lnk", kApplicationDescription);
    for (const GroupLink& link : kGroupDocuments) {
        JoinPath(target, options.installDir, link.fileName);
        CreateShortcut(target, folder, link.linkName, link.description);
    }
}
