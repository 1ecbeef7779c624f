// The Windows file system over the host's: Windows paths are mapped to host paths on the
// Windows-style machine (see windows_path.h), then the host is asked.
#pragma once

#include <stdio.h>

#include "posix/api/win_types.h"

// fopen with a Windows path; an unmappable path gives null with errno set.
FILE* OpenStream(const char* path, const char* mode);

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define OPEN_EXISTING 3
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Opens a file in the three ways the installer asks for; anything else gives ERROR_NOT_SUPPORTED.
// GENERIC_READ with OPEN_EXISTING opens a plain file (a link to one is followed) for reading,
// to be mapped; a directory or anything else gives ERROR_ACCESS_DENIED. For writing: CREATE_NEW
// (GENERIC_WRITE, or with GENERIC_READ too for a file to be mapped for writing) makes a new file
// and fails with ERROR_FILE_EXISTS when the name is taken, by a link too: a link is never
// followed. OPEN_EXISTING with FILE_FLAG_OPEN_REPARSE_POINT opens a plain file without
// emptying it, or a link itself (its handle takes no writes); anything else of that name, a
// directory or a FIFO, gives ERROR_ACCESS_DENIED without being opened. No access with
// OPEN_EXISTING and FILE_FLAG_BACKUP_SEMANTICS opens a file or a directory (links followed) only
// to ask what it is, as GetFinalPathNameByHandleA does. Close the handle with
// CloseHandle, which reports a failure to close (a full disk found then) as Windows does.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

#define FILE_NAME_NORMALIZED 0x0
#define VOLUME_NAME_DOS 0x0
// The full path of what the handle opened, with every link resolved, on the drive whose folder
// holds it most closely, behind \\?\: the one name of a file however it was reached. Only
// FILE_NAME_NORMALIZED | VOLUME_NAME_DOS; gives the length, or the size needed with the NUL.
DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags);
// The file's length: its low 32 bits, the high ones in *fileSizeHigh unless it is null.
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);

// Writes the bytes whole unless the disk refuses them; overlapped must be null.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
               LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped);

#define FILE_BEGIN 0
// Moves the file pointer to distanceToMove from the start (FILE_BEGIN only); *newFilePointer,
// unless it is null, gets where it is then.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                      DWORD moveMethod);
// Ends the file at its file pointer. A file made longer reads as zeros in its new bytes and, as
// on Windows, has their room taken on the disk at once, so that nothing written into them later
// can find the disk full: ERROR_DISK_FULL, the length as it was, when it has not that room, and
// ERROR_NOT_SUPPORTED on a file system that can't set room aside.
BOOL SetEndOfFile(HANDLE file);

// The full path Windows makes of fileName: a relative path against the current directory, a
// drive-relative one ("C:dir") against that drive's (the current directory when it is on that
// drive, else its root), a rooted one ("\\dir") on the current drive; "." and ".." resolved and
// "/" made "\\". A trailing separator stays. Gives the length, or the size needed (with the NUL)
// when bufferLength is too small; 0 with ERROR_INVALID_NAME for an empty name. filePart must be
// null.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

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

// The bytes free on the disk that holds the directory directoryName (each result may be null):
// for this user, in all, and free in all.
BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes,
                         PULARGE_INTEGER totalNumberOfFreeBytes);

// The Windows folder of the machine, C:\windows; gives its length, or the size it needs.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

#define MOVEFILE_REPLACE_EXISTING 0x00000001

// Renames a file within its volume; with MOVEFILE_REPLACE_EXISTING a plain file of the new name
// is replaced (the rename is atomic), a directory of that name never.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
