#include "posix/shell/desktop_entries.h"

#include "posix/api/desktop_entries.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "posix/api/special_folders.h"
#include "posix/files/windows_path.h"
#include "posix/machine/prefix.h"
#include "posix/shell/desktop_entry_text.h"
#include "posix/shell/program_icon.h"
#include "posix/shell/xdg_files.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"

namespace {

// An entry or menu file of anyone's is a few hundred bytes; one far larger is none of these.
constexpr size_t kLargestEntry = 64 * 1024;
// A program larger than this gets no icon rather than a long read.
constexpr size_t kLargestProgram = 64 * 1024 * 1024;

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() + 1 || path[folder.size()] != '\\')
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (LowerAscii(path[i]) != LowerAscii(folder[i]))
            return false;
    return true;
}

std::string SpecialFolder(int folder) {
    LPITEMIDLIST list = nullptr;
    char path[MAX_PATH];
    bool found = SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folder, &list)) &&
                 SHGetPathFromIDListA(list, path);
    CoTaskMemFree(list);
    return found ? AnsiToUtf8(path) : std::string();
}

// Where a link lies for the menu builder: under the Start Menu, with its path there less the
// extension ("Programs\Trawlix\Trawlix readme"), or on the Desktop, with its name.
struct LinkPlace {
    bool onDesktop = false;
    std::string relative;
    std::string name;
};

bool PlaceOfLink(const std::string& link, LinkPlace* place) {
    std::string startMenu = SpecialFolder(CSIDL_STARTMENU);
    std::string desktop = SpecialFolder(CSIDL_DESKTOP);
    std::string rest;
    if (StartsWithFolder(link, startMenu)) {
        rest = link.substr(startMenu.size() + 1);
    } else if (StartsWithFolder(link, desktop)) {
        rest = link.substr(desktop.size() + 1);
        place->onDesktop = true;
    } else {
        return false;
    }
    size_t dot = rest.find_last_of(".\\");
    if (dot != std::string::npos && rest[dot] == '.')
        rest.erase(dot);
    // Each folder on the way becomes a folder of ours: none may lead out of the XDG folders.
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find('\\', start);
        std::string part = rest.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    size_t slash = rest.find_last_of('\\');
    place->relative = rest;
    place->name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    return !place->onDesktop || slash == std::string::npos;
}

// An entry for this link: written when the name is free or holds an entry for the same link in
// this prefix (an earlier install's, Wine's own); a foreign file there is kept.
bool PlaceEntry(const std::string& path, const std::string& text, mode_t mode,
                const std::string& quotedPrefix, const std::string& launched) {
    std::string existing;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return PlaceNewFile(path, text, mode);
    if (!ReadSmallFile(path, kLargestEntry, &existing) ||
        !LaunchesPath(existing, quotedPrefix, launched))
        return false;
    return ReplaceWholeFile(path, text, mode);
}

std::string MenuFilePath(const XdgPlaces& places, const std::string& relative) {
    return places.menus + "/wine-" + Dashed(relative) + ".menu";
}

std::string MenuEntryPath(const XdgPlaces& places, const std::string& relative) {
    return places.dataHome + "/applications/wine/" + Slashed(relative) + ".desktop";
}

// The icon's name, "C89C_Trawlix.0", after writing its pictures; empty when the target has none.
std::string WriteProgramIcon(const XdgPlaces& places, const std::string& target) {
    std::string host;
    DWORD error = ERROR_SUCCESS;
    std::string bytes;
    if (!MapWindowsPath(target.c_str(), &host, &error) ||
        !ReadSmallFile(host, kLargestProgram, &bytes))
        return "";
    std::vector<IconPicture> pictures =
        ProgramIcons(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (pictures.empty())
        return "";
    std::string path = AnsiToUtf8(target);
    size_t slash = path.find_last_of("\\/");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    if (base.empty())
        return "";
    char key[16];
    snprintf(key, sizeof key, "%04X_", IconKey(CharsToUtf16(AnsiToChars(target))));
    std::string name = key + base.substr(0, dot) + ".0";
    bool any = false;
    for (const IconPicture& picture : pictures) {
        std::string dir = places.dataHome + "/icons/hicolor/" + std::to_string(picture.width) +
                          "x" + std::to_string(picture.height) + "/apps";
        std::string file = dir + "/" + name + ".png";
        struct stat info;
        // One program's icon under one name: another prefix's install of it may have written it.
        if (MakeFoldersBelow(places.dataHome, dir) &&
            (lstat(file.c_str(), &info) == 0 ||
             PlaceNewFile(file, std::string(picture.png.begin(), picture.png.end()), 0644)))
            any = true;
    }
    return any ? name : "";
}

// The folder a Desktop link's launcher goes in: the one the link itself went to, when the
// prefix's Desktop is a symbolic link (Wine links it to the user's desktop); else none.
bool LauncherFolder(const std::string& link, std::string* folder) {
    std::string desktop = Utf8ToAnsi(SpecialFolder(CSIDL_DESKTOP));
    std::string host;
    DWORD error = ERROR_SUCCESS;
    struct stat info;
    if (!MapWindowsPath(desktop.c_str(), &host, &error) || lstat(host.c_str(), &info) != 0 ||
        !S_ISLNK(info.st_mode))
        return false;
    char resolved[PATH_MAX];
    std::string linkHost;
    if (!MapUtf8WindowsPath(link, &linkHost, &error) ||
        realpath(linkHost.substr(0, linkHost.find_last_of('/')).c_str(), resolved) == nullptr)
        return false;
    *folder = resolved;
    return true;
}

void WriteMenuFiles(const XdgPlaces& places, const std::string& relative) {
    std::string dirs = places.dataHome + "/desktop-directories";
    if (MakeFoldersBelow(places.dataHome, dirs))
        for (const MenuLevel& level : MenuLevels(relative)) {
            std::string path = dirs + "/" + level.id + ".directory";
            struct stat info;
            if (lstat(path.c_str(), &info) != 0)
                PlaceNewFile(path, DirectoryText(level), 0644);
        }
    std::string menu = MenuFilePath(places, relative);
    std::string existing;
    if (MakeFoldersBelow(places.menus.substr(0, places.menus.find_last_of('/')), places.menus) &&
        !(ReadSmallFile(menu, kLargestEntry, &existing) && existing == MenuText(relative)))
        PlaceNewFile(menu, MenuText(relative), 0644);
}

void RemoveUnusedIcon(const XdgPlaces& places, const std::string& icon,
                      const std::string& launcherFolder) {
    std::string needle = "\nIcon=" + icon + "\n";
    if (icon.empty() || icon.find('/') != std::string::npos ||
        AnyFileHolds(places.dataHome + "/applications", needle, 8) ||
        (!launcherFolder.empty() && AnyFileHolds(launcherFolder, needle, 0)))
        return;
    std::string hicolor = places.dataHome + "/icons/hicolor";
    DIR* sizes = opendir(hicolor.c_str());
    if (sizes == nullptr)
        return;
    while (const dirent* size = readdir(sizes))
        if (size->d_name[0] != '.')
            unlink((hicolor + "/" + size->d_name + "/apps/" + icon + ".png").c_str());
    closedir(sizes);
}

void RemoveMenuFiles(const XdgPlaces& places, const std::string& relative) {
    std::string menu = MenuFilePath(places, relative);
    std::string text;
    if (ReadSmallFile(menu, kLargestEntry, &text) && text == MenuText(relative))
        unlink(menu.c_str());
    std::vector<MenuLevel> levels = MenuLevels(relative);
    for (size_t i = levels.size(); i-- > 0;) {
        std::string path = places.dataHome + "/desktop-directories/" + levels[i].id + ".directory";
        if (!AnyFileHolds(places.menus, "<Directory>" + XmlText(levels[i].id) + ".directory<", 0) &&
            ReadSmallFile(path, kLargestEntry, &text) && text == DirectoryText(levels[i]))
            unlink(path.c_str());
    }
    // The entry's folders below applications/wine, then that folder, as each empties.
    std::string folder = MenuEntryPath(places, relative);
    std::string top = places.dataHome + "/applications";
    for (size_t slash = folder.find_last_of('/'); slash > top.size();
         slash = folder.find_last_of('/')) {
        folder.erase(slash);
        if (rmdir(folder.c_str()) != 0)
            break;
    }
}

} // namespace

void WriteLinkDesktopEntries(const std::string& linkPath, const std::string& target,
                             const std::u16string& description) {
    XdgPlaces places;
    LinkPlace place;
    std::string quotedPrefix;
    if (!GraphicalSession() || !FindXdgPlaces(&places) || !PlaceOfLink(linkPath, &place) ||
        !QuotedPrefix(ConfiguredPrefix(), &quotedPrefix))
        return;
    std::string comment;
    Utf16ToUtf8(description.data(), description.size(), false, &comment);
    std::string targetPath = AnsiToUtf8(target);
    size_t slash = targetPath.find_last_of('\\');
    std::string wmClass = targetPath.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : wmClass)
        c = LowerAscii(c);
    std::string icon = WriteProgramIcon(places, target);
    if (place.onDesktop) {
        std::string folder;
        if (LauncherFolder(linkPath, &folder))
            PlaceEntry(folder + "/" + place.name + ".desktop",
                       DesktopEntryText(place.name, ExecLine(quotedPrefix, targetPath), comment,
                                        icon, wmClass),
                       0755, quotedPrefix, targetPath);
        return;
    }
    std::string entry = MenuEntryPath(places, place.relative);
    if (MakeFoldersBelow(places.dataHome, entry.substr(0, entry.find_last_of('/'))) &&
        PlaceEntry(
            entry,
            DesktopEntryText(place.name, ExecLine(quotedPrefix, linkPath), comment, icon, wmClass),
            0644, quotedPrefix, linkPath))
        WriteMenuFiles(places, place.relative);
}

void RemoveLinkDesktopEntries(LPCSTR linkPath, LPCSTR target) {
    XdgPlaces places;
    LinkPlace place;
    std::string quotedPrefix;
    std::string link = AnsiToUtf8(linkPath);
    if (!FindXdgPlaces(&places) || !PlaceOfLink(link, &place) ||
        !QuotedPrefix(ConfiguredPrefix(), &quotedPrefix))
        return;
    std::string launcherFolder;
    std::string entry;
    std::string launched = link;
    if (place.onDesktop) {
        if (!LauncherFolder(link, &launcherFolder))
            return;
        entry = launcherFolder + "/" + place.name + ".desktop";
        launched = AnsiToUtf8(target);
    } else {
        entry = MenuEntryPath(places, place.relative);
    }
    std::string text;
    struct stat info;
    if (ReadSmallFile(entry, kLargestEntry, &text)) {
        if (!LaunchesPath(text, quotedPrefix, launched) || unlink(entry.c_str()) != 0)
            return;
    } else if (lstat(entry.c_str(), &info) == 0) {
        return;
    }
    if (!place.onDesktop)
        RemoveMenuFiles(places, place.relative);
    RemoveUnusedIcon(places, KeyValue(text, "Icon"), launcherFolder);
}
