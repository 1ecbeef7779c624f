// The shell links of the table: where each goes, and writing one; the uninstaller finds them by
// the same folders.
#pragma once

#include "common/windows_api.h"
#include "common/paths.h"
#include "shell_and_registry/link_table.h"

// Resolves shell special folder folderId into folderPath (empty when the shell can't). Gives 1.
int GetSpecialFolderPath(int folderId, char* folderPath);

// The folder a link of the table goes in: the shell's special folder, and in it the program
// group's folder for a group row. False, with path empty, when the shell has none or the group's
// would not fit.
bool LinkFolderPath(LinkFolder folder, PathBuffer path);

// Writes a link at folder followed directly by linkName, pointing at target, with description.
// Any file of that name is deleted first. Gives the HRESULT of the step that failed or of the save.
HRESULT CreateShortcut(const char* target, const char* folder, const char* linkName,
                       const char* description);
