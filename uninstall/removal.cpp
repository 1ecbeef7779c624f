#include "uninstall/removal.h"

#include <stdio.h>
#include <string.h>

#include "common/product_files.h"
#include "common/windows_api.h"
#include "shell_and_registry/link_table.h"
#include "shell_and_registry/registry_entries.h"
#include "shell_and_registry/shortcuts.h"
#include "package/extraction/install_record.h"
#include "package/extraction/member_file.h"
#include "common/failure_reason.h"
#include "uninstall/recorded_files.h"

#ifdef _WIN32
#include "windows/temporary_copy.h"
#endif

namespace {

void AddLine(std::string* list, const std::string& line) {
    *list += line + "\r\n";
}

// A file the program that started this one runs from (the installed uninstaller, which waits for
// its temporary copy) can't be deleted on Windows, but it can be moved out of the way. What is gone
// counts as removed, whoever removed it: another uninstaller running at the same time may have
// been first, between finding the file and deleting it.
bool Delete(const char* path, RemovalReport* report, bool running = false) {
    if (DeleteFileA(path))
        return true;
    DWORD error = GetLastError();
#ifdef _WIN32
    if (running && MoveAsideUntilReboot(path))
        return true;
#else
    (void)running;
#endif
    WIN32_FIND_DATAA found;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || !FindEntry(path, &found))
        return true;
    AddLine(&report->failed, std::string(path) + ": " + ReasonOf(error));
    return false;
}

// The target a link file records, or false when it is no link the shell can read.
bool LinkTarget(const char* linkPath, PathBuffer target) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<LPVOID*>(&link))))
        return false;
    IPersistFile* file = nullptr;
    bool read = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR widePath[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH) > 0 &&
            SUCCEEDED(file->Load(widePath, STGM_READ)))
            read = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK;
        file->Release();
    }
    link->Release();
    return read;
}

// Names in folder, each as a full path on a line of its own in list; false when there is none.
bool ListEntries(const char* folder, std::string* list) {
    PathBuffer pattern;
    if (!JoinPath(pattern, folder, "*"))
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    do {
        if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0)
            continue;
        AddLine(list, std::string(folder) + "\\" + found.cFileName);
        any = true;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return any;
}

// Whether a line of named begins with path, followed by its end, a reason or a remark.
bool Named(const std::string& named, const std::string& path) {
    for (const char* tail : {"\r\n", ": ", " ("}) {
        std::string line = path + tail;
        size_t at = named.find(line);
        while (at != std::string::npos && at != 0 && named.compare(at - 2, 2, "\r\n") != 0)
            at = named.find(line, at + 1);
        if (at != std::string::npos)
            return true;
    }
    return false;
}

// An empty folder goes; one that holds anything stays, and what it holds is named.
void RemoveFolderIfEmpty(const char* folder, const std::string& alreadyNamed,
                         RemovalReport* report) {
    WIN32_FIND_DATAA found;
    if (!FindEntry(folder, &found) || RemoveDirectoryA(folder) || !FindEntry(folder, &found))
        return;
    std::string left;
    // What a pattern does not match ("." names) still keeps the folder, which is then named.
    if (!ListEntries(folder, &left)) {
        AddLine(&report->kept, folder);
        return;
    }
    std::string unnamed;
    for (size_t start = 0; start < left.size();) {
        size_t end = left.find("\r\n", start);
        std::string line = left.substr(start, end - start);
        if (!Named(alreadyNamed, line))
            AddLine(&unnamed, line);
        start = end + 2;
    }
    report->kept += unnamed;
}

void RemoveLinks(const char* dir, RemovalReport* report) {
    // Without COM no link can be read, so none can be told to be ours.
    bool comReady = SUCCEEDED(CoInitialize(nullptr));
    PathBuffer group = "";
    for (size_t i = 0; i < kLinkCount; ++i) {
        const LinkRow& row = kLinkTable[i];
        PathBuffer folder;
        if (!LinkFolderPath(row.folder, folder))
            continue;
        if (row.folder == LinkFolder::Group)
            CopyPath(group, folder);
        PathBuffer linkPath;
        WIN32_FIND_DATAA found;
        if (!CopyPath(linkPath, folder) || !AppendPath(linkPath, row.linkName) ||
            !FindEntry(linkPath, &found))
            continue;
        PathBuffer target;
        bool read = comReady && LinkTarget(linkPath, target);
        if (!read && !FindEntry(linkPath, &found))
            continue;
        if (!read)
            AddLine(&report->kept, std::string(linkPath) + " (not a link this uninstaller made)");
        else if (!InDirectory(target, dir))
            AddLine(&report->kept, std::string(linkPath) + " (it points to " + target + ")");
        else if (Delete(linkPath, report))
            RemoveLinkDesktopEntries(linkPath, target);
    }
    if (group[0] != '\0')
        RemoveFolderIfEmpty(group, report->kept + report->failed, report);
}

// The installation's file at path, when it is still as it was written.
void RemoveProductFile(const InstalledFile& file, const char* path, RemovalReport* report,
                       bool running = false) {
    FileState state = StateOfInstalled(path, file);
    if (state == FileState::Changed)
        AddLine(&report->kept, std::string(path) + " (changed since it was installed)");
    else if (state == FileState::AsInstalled)
        Delete(path, report, running);
}

// Removes the uninstall entry when it names this directory; false, with the reason in report,
// when it is there and can't be removed.
bool RemoveEntry(const Installation& installation, RemovalReport* report) {
    if (!installation.entryPresent || !installation.entryNamesDir)
        return true;
    LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
        return true;
    // A key that holds keys of its own is refused as one the user may not delete.
    std::string reason = status == ERROR_ACCESS_DENIED
                             ? "access is denied (it may hold keys of another program's, or need "
                               "administrator rights)"
                             : ReasonOf(DWORD(status));
    AddLine(&report->failed, std::string("the uninstall entry HKEY_LOCAL_MACHINE\\") +
                                 kUninstallKey + ": " + reason);
    report->entryStays = true;
    return false;
}

} // namespace

void RemoveInstallation(const Installation& installation, RemovalReport* report) {
    const char* dir = installation.dir;
    RemoveLinks(dir, report);
    // By the installer's own rule: the drafts of installers that have ended are nobody's.
    RemoveCopiesOfEndedRuns(dir);
    PathBuffer path;
    std::vector<InstalledFile> files = InstalledFilesOf(dir);
    const InstalledFile* uninstaller = nullptr;
    for (const InstalledFile& file : files) {
        if (SameText(file.name.c_str(), kUninstallerFile))
            uninstaller = &file;
        else if (JoinPath(path, dir, file.name.c_str()))
            RemoveProductFile(file, path, report);
    }
    // What failed can be tried again: the uninstaller, the record and the entry stay for that.
    // The entry goes before the uninstaller, so that an entry that can't go still finds the
    // uninstaller there, and is written again when the uninstaller then can't go.
    JoinPath(path, dir, uninstaller != nullptr ? uninstaller->name.c_str() : kUninstallerFile);
    bool entryRemoved = report->failed.empty() && installation.entryPresent &&
                        installation.entryNamesDir && RemoveEntry(installation, report);
    if (report->failed.empty() && uninstaller != nullptr && path[0] != '\0')
        RemoveProductFile(*uninstaller, path, report, true);
    if (entryRemoved && !report->failed.empty())
        RegisterUninstall(dir, uninstaller->length);
    // The record goes last, a damaged one too: no member can have its name, so only the
    // installer wrote it.
    PathBuffer record = "";
    WIN32_FIND_DATAA found;
    if (JoinPath(record, dir, kInstallRecordName) && report->failed.empty() &&
        FindEntry(record, &found) && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        Delete(record, report);
    std::string named = report->kept + report->failed;
    if (!report->failed.empty()) {
        AddLine(&named, path);
        AddLine(&named, record);
    }
    RemoveFolderIfEmpty(dir, named, report);
}
