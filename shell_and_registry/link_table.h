// The links the installer makes and the uninstaller takes away again, in the order they are made:
// the Start Menu link, the Desktop link, then the program group's six.
#pragma once

#include <stddef.h>

enum class LinkFolder { StartMenu, Desktop, Group };

struct LinkRow {
    LinkFolder folder;
    const char* linkName;   // appended to the folder's path as it is, leading backslash included
    const char* targetName; // a file of the install directory
    const char* description;
};

extern const LinkRow kLinkTable[];
extern const size_t kLinkCount;

// The program group's folder, appended to the user's Programs folder.
extern const char kGroupFolderName[];

// The shell special folder (CSIDL) a row's folder is found from; the group's is Programs.
int SpecialFolderOf(LinkFolder folder);
