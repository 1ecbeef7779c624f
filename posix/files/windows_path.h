// Windows paths on the machine (posix/machine/): drive letters resolve through its drives.
//
// Windows paths take \ or / as separators; each existing component is matched without regard to
// letter case, and a new one keeps the case it was given. Trailing dots and blanks of a component
// are dropped, as Windows drops them. A relative path resolves against the current directory.
#pragma once

#include "posix/internal_header.h"

#include <string>

#include "posix/api/win_types.h"
// The way back, from a host path to a Windows one, is the drives'.
#include "posix/machine/drives.h"

// Maps path (in the ANSI code page) to a host path, whose names are UTF-8 as Wine keeps them. On
// failure gives false and the Windows error: ERROR_PATH_NOT_FOUND (empty path, unknown drive),
// ERROR_BAD_PATHNAME (network paths), ERROR_INVALID_NAME (a component with a character Windows
// refuses, or a device name).
bool MapWindowsPath(const char* path, std::string* hostPath, DWORD* error);
// The same for a path in UTF-8, as a wide call gives it once converted.
bool MapUtf8WindowsPath(const std::string& path, std::string* hostPath, DWORD* error);

// Tells the mapping that this process has just created (present) or removed hostPath, so that
// the listing it keeps of that directory stays good without reading the directory again.
void NoteEntryChanged(const std::string& hostPath, bool present);

// Creates the file path names (in the ANSI code page) as a new file, never through a link and
// never over an entry that exists, open for writing (and for reading too with readable); gives
// its descriptor, or -1 and the Windows error (ERROR_FILE_EXISTS for an entry of that name, or
// one of MapWindowsPath's).
int CreateNewWindowsFile(const char* path, bool readable, DWORD* error);

// Tells the mapping that this process has just made the directory hostPath: it is read once, and
// what this process then creates there is not looked for again (windows_path.cpp says what that
// leaves out).
void NoteDirectoryMade(const std::string& hostPath);
