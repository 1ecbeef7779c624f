// The Windows file system over the host's: Windows paths are mapped to host paths on the
// Windows-style machine (see windows_path.h), then the host is asked.
#pragma once

#include <stdio.h>

#include "platform/api/win_types.h"

// fopen with a Windows path; an unmappable path gives null with errno set.
FILE* OpenStream(const char* path, const char* mode);

// Finds an entry, a directory or a plain file alike; wildcards * and ? in the last component.
// A pattern's matches are those of the directory when it was read, "." and ".." not among them.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
// The next match of the search; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE findFile);

// Creates one directory level; fails with ERROR_ALREADY_EXISTS or ERROR_PATH_NOT_FOUND.
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);

// Deletes a plain file; fails on a directory or a missing file.
BOOL DeleteFileA(LPCSTR fileName);

// Removes an empty directory; ERROR_DIR_NOT_EMPTY when it holds anything, ERROR_DIRECTORY when
// it is no directory (a link to one included: the link is not followed).
BOOL RemoveDirectoryA(LPCSTR pathName);

// The Windows folder of the machine, C:\windows; gives its length, or the size it needs.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

#define MOVEFILE_REPLACE_EXISTING 0x00000001

// Renames a file within its volume; with MOVEFILE_REPLACE_EXISTING a plain file of the new name
// is replaced (the rename is atomic), a directory of that name never.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
