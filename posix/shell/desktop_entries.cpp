#include "posix/shell/desktop_entries.h"

#include "posix/api/desktop_entries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/replace_file.h"
#include "posix/api/special_folders.h"
#include "posix/files/windows_path.h"
#include "posix/machine/prefix.h"
#include "posix/shell/program_icon.h"
#include "posix/text/code_page.h"
#include "posix/text/utf16.h"

namespace {

// A shell link that never reads its own file has no reason to be large.
constexpr size_t kLargestEntry = 64 * 1024;
constexpr size_t kLargestProgram = 64 * 1024 * 1024;

struct XdgPlaces {
    std::string dataHome;
    std::string menus;
};

std::string Environment(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

bool GraphicalSession() {
    return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty() ||
           !Environment("XDG_CURRENT_DESKTOP").empty();
}

// The XDG base folders; a relative setting is not one the specification allows, so the default
// under the home stands instead.
bool FindXdgPlaces(XdgPlaces* places) {
    std::string home = Environment("HOME");
    std::string data = Environment("XDG_DATA_HOME");
    std::string config = Environment("XDG_CONFIG_HOME");
    bool homeUsable = !home.empty() && home[0] == '/';
    if (data.empty() || data[0] != '/') {
        if (!homeUsable)
            return false;
        data = home + "/.local/share";
    }
    if (config.empty() || config[0] != '/') {
        if (!homeUsable)
            return false;
        config = home + "/.config";
    }
    places->dataHome = data;
    places->menus = config + "/menus/applications-merged";
    return true;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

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
    size_t slash = rest.find_last_of('\\');
    place->relative = rest;
    place->name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    return !place->name.empty() && (!place->onDesktop || slash == std::string::npos);
}

// A value of a desktop entry's string key, escaped as the specification asks.
std::string EntryText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// A Windows path as one argument of Exec, unquoted, as Wine's menu builder writes it: a backslash
// doubled for Exec and the result again for the file's own escaping, a blank or a character the
// shell reserves after one backslash, doubled for the file.
std::string ExecArgument(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\')
            out += "\\\\\\\\";
        else if (strchr(" \t\"'<>~|&;$*?#()`", c) != nullptr)
            out += std::string("\\\\") + c;
        else
            out += c;
    }
    return out;
}

// The prefix as a quoted Exec word: inside the quotes ", `, $ and \ take a backslash, which the
// file's own escaping doubles.
bool QuotedPrefix(std::string* quoted) {
    std::string prefix = ConfiguredPrefix();
    std::string out = "\"";
    for (char c : prefix) {
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (strchr("\"`$\\", c) != nullptr)
            out += "\\\\";
        out += c;
    }
    *quoted = out + "\"";
    return true;
}

// The start of Exec for this prefix; the word after it names Wine's loader, whatever it is called.
std::string ExecStart(const std::string& quotedPrefix) {
    return "Exec=env WINEPREFIX=" + quotedPrefix + " ";
}

// Launches through the loader every Debian Wine package provides (Debian's own menu builder
// writes its package's name, wine-stable, which wine-development and upstream Wine lack).
std::string ExecLine(const std::string& quotedPrefix, const std::string& windowsPath) {
    return ExecStart(quotedPrefix) + "wine " + ExecArgument(windowsPath);
}

// Whether an entry's text launches windowsPath in this prefix, through any loader's name.
bool LaunchesPath(const std::string& entry, const std::string& quotedPrefix,
                  const std::string& windowsPath) {
    std::string start = ExecStart(quotedPrefix);
    std::string end = " " + ExecArgument(windowsPath);
    for (size_t line = 0; line < entry.size();) {
        size_t stop = entry.find('\n', line);
        std::string text = entry.substr(line, stop == std::string::npos ? stop : stop - line);
        // Wine's menu builder ends a launcher's line with a blank for the missing arguments.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
            text.pop_back();
        if (text.size() > start.size() + end.size() && text.compare(0, start.size(), start) == 0 &&
            text.compare(text.size() - end.size(), end.size(), end) == 0 &&
            text.find(' ', start.size()) == text.size() - end.size())
            return true;
        if (stop == std::string::npos)
            break;
        line = stop + 1;
    }
    return false;
}

std::string KeyValue(const std::string& entry, const std::string& key) {
    std::string prefix = "\n" + key + "=";
    size_t at = ("\n" + entry).find(prefix);
    if (at == std::string::npos)
        return "";
    size_t start = at + prefix.size() - 1;
    size_t stop = entry.find('\n', start);
    return entry.substr(start, stop == std::string::npos ? stop : stop - start);
}

// A whole small file, never through a link; false when it is missing, a link, or too large.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* text) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool ok =
        fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= limit;
    text->clear();
    char block[8192];
    ssize_t got;
    while (ok && (got = read(descriptor, block, sizeof block)) > 0) {
        text->append(block, size_t(got));
        ok = text->size() <= limit;
    }
    close(descriptor);
    return ok;
}

// Makes the folders below base on the way to dir, each a real folder (never a link to one); base
// itself, the user's own setting, is made as it is named.
bool MakeFoldersBelow(const std::string& base, const std::string& dir) {
    for (size_t slash = base.find('/', 1);; slash = base.find('/', slash + 1)) {
        if (mkdir(base.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    for (size_t slash = base.size(); slash != std::string::npos && slash < dir.size();) {
        slash = dir.find('/', slash + 1);
        std::string level = dir.substr(0, slash);
        if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (lstat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

bool FillWith(int descriptor, const std::string& text, mode_t mode) {
    return WriteAll(descriptor, text.data(), text.size()) && fchmod(descriptor, mode) == 0;
}

// A new file that takes the name only while no other file has it.
bool PlaceNewFile(const std::string& path, const std::string& text, mode_t mode) {
    static unsigned counter = 0;
    std::string dir = path.substr(0, path.find_last_of('/'));
    RemoveOrphanedTemporaries(dir);
    char name[48];
    snprintf(name, sizeof name, "/.replace-%ld-%u.tmp", long(getpid()), 0x80000000u | counter++);
    std::string temporary = dir + name;
    int descriptor =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    bool written = FillWith(descriptor, text, mode);
    written = close(descriptor) == 0 && written &&
              renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    if (!written)
        unlink(temporary.c_str());
    return written;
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
    return ReplaceHostFile(path,
                           [&](int descriptor) { return FillWith(descriptor, text, mode); }) == 0;
}

std::string Dashed(const std::string& relative) {
    std::string out = relative;
    for (char& c : out)
        if (c == '\\')
            c = '-';
    return out;
}

std::string Slashed(const std::string& relative) {
    std::string out = relative;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string XmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The folders of the menu the entry sits in, outermost first, as their .directory names less
// the extension ("wine-wine", "wine-Programs", "wine-Programs-Trawlix") and their titles.
struct MenuLevel {
    std::string id;
    std::string title;
};

std::vector<MenuLevel> MenuLevels(const std::string& relative) {
    std::vector<MenuLevel> levels = {{"wine-wine", "Wine"}};
    for (size_t slash = relative.find('\\'); slash != std::string::npos;
         slash = relative.find('\\', slash + 1)) {
        std::string folder = relative.substr(0, slash);
        size_t last = folder.find_last_of('\\');
        levels.push_back({"wine-" + Dashed(folder),
                          last == std::string::npos ? folder : folder.substr(last + 1)});
    }
    return levels;
}

std::string DirectoryText(const MenuLevel& level) {
    return "[Desktop Entry]\nType=Directory\nName=" + EntryText(level.title) +
           "\nIcon=" + (level.id == "wine-wine" ? "wine" : "folder") + "\n";
}

std::string MenuText(const std::string& relative) {
    std::vector<MenuLevel> levels = MenuLevels(relative);
    std::string text = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       "\"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
                       "<Menu>\n  <Name>Applications</Name>\n";
    for (const MenuLevel& level : levels)
        text += "  <Menu>\n    <Name>" + XmlText(level.id) + "</Name>\n    <Directory>" +
                XmlText(level.id) + ".directory</Directory>\n";
    text += "    <Include>\n      <Filename>wine-" + XmlText(Dashed(relative)) +
            ".desktop</Filename>\n    </Include>\n";
    for (size_t i = 0; i < levels.size(); ++i)
        text += "  </Menu>\n";
    return text + "</Menu>\n";
}

std::string MenuFilePath(const XdgPlaces& places, const std::string& relative) {
    return places.menus + "/wine-" + Dashed(relative) + ".menu";
}

std::string MenuEntryPath(const XdgPlaces& places, const std::string& relative) {
    return places.dataHome + "/applications/wine/" + Slashed(relative) + ".desktop";
}

// CRC-16 (polynomial 0xA001, reflected, from 0) over the path's UTF-16 code units: the key Wine's
// menu builder names a program's icons by, so that both builds share one file.
unsigned IconKey(const std::u16string& path) {
    unsigned crc = 0;
    for (char16_t unit : path) {
        unsigned c = unit;
        for (int bit = 0; bit < 16; ++bit, c >>= 1) {
            bool odd = ((c ^ crc) & 1) != 0;
            crc >>= 1;
            if (odd)
                crc ^= 0xA001;
        }
    }
    return crc;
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
    size_t slash = path.find_last_of('\\');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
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

std::string DesktopEntryText(const std::string& name, const std::string& exec,
                             const std::string& comment, const std::string& icon,
                             const std::string& wmClass) {
    std::string text = "[Desktop Entry]\nName=" + EntryText(name) + "\n" + exec +
                       "\nType=Application\nStartupNotify=true\n";
    if (!comment.empty())
        text += "Comment=" + EntryText(comment) + "\n";
    if (!icon.empty())
        text += "Icon=" + EntryText(icon) + "\n";
    if (!wmClass.empty())
        text += "StartupWMClass=" + EntryText(wmClass) + "\n";
    return text;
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

// Whether any file of dir (and its subfolders, to a few levels) holds needle.
bool AnyFileHolds(const std::string& dir, const std::string& needle, int depth) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return false;
    bool found = false;
    while (!found) {
        const dirent* item = readdir(listing);
        if (item == nullptr)
            break;
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        struct stat info;
        std::string text;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            found = depth > 0 && AnyFileHolds(path, needle, depth - 1);
        else if (S_ISREG(info.st_mode) && ReadSmallFile(path, kLargestEntry, &text))
            found = text.find(needle) != std::string::npos;
    }
    closedir(listing);
    return found;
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
        !QuotedPrefix(&quotedPrefix))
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
    if (!FindXdgPlaces(&places) || !PlaceOfLink(link, &place) || !QuotedPrefix(&quotedPrefix))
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
