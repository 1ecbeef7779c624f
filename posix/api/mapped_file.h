// A file's bytes seen in memory: mappings of a whole file and views of any part of it, as
// Windows' file mapping objects give them. The pages are the file system's own, read when first
// touched, so a large file is looked at without a copy, and a view written to writes the file.
#pragma once

#include "posix/api/win_types.h"

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004

// A mapping of an open file, in the two ways the installer asks for: PAGE_READONLY (the file
// opened with GENERIC_READ) or PAGE_READWRITE (with GENERIC_READ | GENERIC_WRITE, else
// ERROR_ACCESS_DENIED); no name, maximumSize 0 (the whole file). An empty file can't be mapped
// (ERROR_FILE_INVALID). The mapping holds the file open until CloseHandle of both.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);

// A view of numberOfBytesToMap bytes from the offset, which must be a multiple of 64 KiB
// (ERROR_MAPPED_ALIGNMENT), up to the end of the file when it is 0; null with ERROR_ACCESS_DENIED
// for a view that reaches past the file's end. FILE_MAP_READ reads; FILE_MAP_WRITE, of a
// PAGE_READWRITE mapping only, reads and writes the file's own pages, any number of views and
// threads at once. Write only into bytes the file holds room for on the disk (SetEndOfFile sets
// it aside): as on Windows, a page the disk can't take ends the process.
LPVOID MapViewOfFile(HANDLE fileMapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                     DWORD fileOffsetLow, SIZE_T numberOfBytesToMap);

// Ends a view that MapViewOfFile gave; anything else gives ERROR_INVALID_ADDRESS.
BOOL UnmapViewOfFile(LPCVOID baseAddress);

// Takes the pages of [address, address + size) out of the process's working set, as Windows does
// for a range that is not locked: a page of a view is read again from the file when touched next.
// Nothing is ever locked, so it gives FALSE with ERROR_NOT_LOCKED, as Windows does then; outside
// a view it leaves the pages as they are.
BOOL VirtualUnlock(LPVOID address, SIZE_T size);
