// Finding the installation to remove, and the places an uninstaller must never act on.
#pragma once

#include "common/paths.h"
#include "common/product_files.h"

struct Installation {
    PathBuffer dir;     // the install directory, with no trailing backslash
    bool entryPresent;  // the uninstall entry exists
    bool entryNamesDir; // and its command is this directory's uninstaller
};

// The directory the uninstaller works on: fromDir when the temporary copy was told it, else the
// running program's own directory when it is the product's uninstaller file, else the directory
// the uninstall entry's command names. False when none gives one that fits.
bool FindInstallation(const char* fromDir, Installation* found);

enum class Refusal { None, NotAFullPath, DriveRoot, WindowsFolder, UserProfile, SharedFolder };

// Why dir is no place to remove anything from: a path that is not a full one, a drive root, the
// Windows folder or anything in it, the user's profile folder, or a folder that holds files of
// the system or of other users (the folder of the profiles, any profile in it, and each folder
// that holds the Windows folder or one of the user's). Each is compared by its one name however
// the path spells it: as Windows reads the path, then as Windows names the folder it opens.
Refusal RefusalFor(const char* dir);

enum class FileState { Missing, Changed, AsInstalled };

// Whether the installation still has any of its files in dir, the uninstaller among them, as it
// wrote them (recorded_files.h).
bool ProductPresent(const char* dir);

// ASCII letters alike in either case, as Windows compares file names.
bool SameText(const char* a, const char* b);
// Whether path lies inside dir (dir itself excluded), by the same comparison.
bool InDirectory(const char* path, const char* dir);

// Whether an entry (file, folder or link) is at path, and what it is.
bool FindEntry(const char* path, WIN32_FIND_DATAA* found);
