#pragma once

#include "common/windows_api.h"
#include "common/setup_options.h"
#include "desktop/link_table.h"

// Makes the links that options asks for, in this order: the Start Menu link, the Desktop link,
// then the program group folder with its six links, all pointing into installDir. Requires COM on
// this thread. A link that can't be made is skipped; a failed save ends the process with 1.
void InstallShortcuts(const SetupOptions& options);

// Resolves shell special folder folderId into folderPath (empty when the shell can't). Gives 1.
int GetSpecialFolderPath(int folderId, char* folderPath);

// The folder a link of the table goes in: the shell's special folder, and in it the program
// group's folder for a group row. False, with path empty, when the shell has none or the group's
// would not fit.
bool LinkFolderPath(LinkFolder folder, PathBuffer path);

// Writes a link at folder followed directly by linkName, pointing at target, with description.
// Any file of that name is deleted first. Gives the HRESULT of the step that failed or of the save;
// a failed save ends the process with exit code 1.
HRESULT CreateShortcut(const char* target, const char* folder, const char* linkName,
                       const char* description);
