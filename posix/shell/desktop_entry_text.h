// The texts of the XDG files Wine 8's menu builder writes for a link, made the same way here: the
// desktop entry (its keys in Wine's order, its Exec line), the menu file that places it, the
// menu folders' .directory files, and the key an icon file is named by. Paths under the Start
// Menu are given as Wine takes them, with backslashes and no extension
// ("Programs\Trawlix\Trawlix readme").
#pragma once

#include "posix/internal_header.h"

#include <string>
#include <vector>

char LowerAscii(char c);

// A value of a desktop entry's string key, escaped as the Desktop Entry format asks.
std::string EntryText(const std::string& text);

// A Windows path as one unquoted argument of Exec, as Wine's menu builder writes it: a backslash
// doubled for Exec and again for the file's own escaping; a blank or a character the shell
// reserves after a backslash, doubled for the file.
std::string ExecArgument(const std::string& path);

// The prefix as a quoted Exec word: inside the quotes ", `, $ and \ take a backslash, which the
// file's own escaping doubles. False for a prefix with a control character, which no Exec holds.
bool QuotedPrefix(const std::string& prefix, std::string* quoted);

// Exec= launching windowsPath through wine in the prefix.
std::string ExecLine(const std::string& quotedPrefix, const std::string& windowsPath);

// Whether an entry's text has an Exec line that launches windowsPath in this prefix, through a
// loader of any name (Wine's menu builder writes the one it was built with).
bool LaunchesPath(const std::string& entry, const std::string& quotedPrefix,
                  const std::string& windowsPath);

// The value of key in an entry's text; empty when it has none.
std::string KeyValue(const std::string& entry, const std::string& key);

// The entry with the keys Wine writes, in its order; comment, icon and wmClass only when given.
std::string DesktopEntryText(const std::string& name, const std::string& exec,
                             const std::string& comment, const std::string& icon,
                             const std::string& wmClass);

// A path under the Start Menu with its backslashes as dashes (a menu's and an entry's id) or as
// slashes (the entry's file below applications/wine).
std::string Dashed(const std::string& relative);
std::string Slashed(const std::string& relative);

std::string XmlText(const std::string& text);

// A menu folder the entry sits in: its .directory file's name less the extension ("wine-wine",
// "wine-Programs", "wine-Programs-Trawlix") and its title.
struct MenuLevel {
    std::string id;
    std::string title;
};

// The folders of the entry's menu, outermost first.
std::vector<MenuLevel> MenuLevels(const std::string& relative);
std::string DirectoryText(const MenuLevel& level);
// The menu file that puts the entry wine-<dashed path>.desktop in its folders.
std::string MenuText(const std::string& relative);

// CRC-16 (polynomial 0xA001, reflected, from 0) over a program's Windows path in UTF-16 code
// units: the key Wine's menu builder names the program's icon files by, so both builds share them.
unsigned IconKey(const std::u16string& path);
