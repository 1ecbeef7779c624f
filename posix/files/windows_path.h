// The Windows-style machine on this host: a Wine prefix. Its root is $WINEPREFIX when set, else
// ~/.wine; drive letters resolve through <prefix>/dosdevices/<letter>: as Wine lays them out.
//
// Windows paths take \ or / as separators; each existing component is matched without regard to
// letter case, and a new one keeps the case it was given. Trailing dots and blanks of a component
// are dropped, as Windows drops them. A relative path resolves against the current directory.
#pragma once

#include "posix/internal_header.h"

#include <string>

#include "posix/api/win_types.h"

// The user the machine's folders are for: $USER, else the account's name, as Wine names the
// profile folder when it makes a prefix.
std::string UserName();

// Why this machine can't be used, found without making anything on it: a prefix that is not a
// folder or can't be written, one that is missing where it can't be made, or a user name that is
// not a valid folder name. Empty when it can be used.
std::string MachineProblem();

// The prefix's root directory, created with drive_c and the c: and z: links when missing.
std::string PrefixRoot();
// The same directory, as configured, whether it is there or not.
std::string ConfiguredPrefix();

// Maps path (in the ANSI code page) to a host path, whose names are UTF-8 as Wine keeps them. On
// failure gives false and the Windows error: ERROR_PATH_NOT_FOUND (empty path, unknown drive),
// ERROR_BAD_PATHNAME (network paths), ERROR_INVALID_NAME (a component with a character Windows
// refuses, or a device name).
bool MapWindowsPath(const char* path, std::string* hostPath, DWORD* error);
// The same for a path in UTF-8, as a wide call gives it once converted.
bool MapUtf8WindowsPath(const std::string& path, std::string* hostPath, DWORD* error);

// The Windows form (in UTF-8) of an absolute host path through the drive whose target holds it most
// closely (so a file under drive_c is C:\..., anything else Z:\...).
std::string WindowsPathOf(const std::string& hostPath);

// Tells the mapping that this process has just created (present) or removed hostPath, so that
// the listing it keeps of that directory stays good without reading the directory again.
void NoteEntryChanged(const std::string& hostPath, bool present);
