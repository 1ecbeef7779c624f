// The machine's registry: HKEY_LOCAL_MACHINE is the prefix's system.reg, in Wine's own format, so
// that Wine started later on the prefix sees what was written.
//
// Every call that changes something writes the file before it returns: under an exclusive lock
// on system.reg.lock beside it, the file is read again, changed, written to a new file in the same
// directory, flushed and renamed over the old one, so other keys and other installers' changes
// are kept. While a Wine server runs on the prefix nothing is written (it would write its own copy
// of the registry over the file when it ends): the call fails with ERROR_SHARING_VIOLATION and,
// unlike the rest of this layer, says why on stderr, naming the prefix.
#pragma once

#include "posix/api/win_types.h"

#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)
#define REG_SZ 1
#define REG_DWORD 4

#define ERROR_NOACCESS 998L
#define ERROR_BADDB 1009L

// Creates the key with any missing keys on its path, or opens it; names match without regard to
// case and new ones keep the case given. As Wine does, a subkey beginning with a backslash gives
// ERROR_BAD_PATHNAME and creates nothing, and empty components are skipped. A system.reg that is
// not a Wine registry file gives ERROR_BADDB and is left as it is.
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// REG_SZ and REG_DWORD (of size 4, little-endian); anything else: ERROR_INVALID_PARAMETER.
// For REG_SZ the size counts the terminating NUL; as
// Wine does, a terminator left out of the size is added, NULs inside are kept, and a size of 0
// stores empty data. The text is in the machine's ANSI code page.
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegCloseKey(HKEY key);

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_READ 0x20019

// Opens an existing key as it is in the file now (ERROR_FILE_NOT_FOUND when absent); writes
// through it work as through a created key.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD desired, PHKEY result);
// A REG_SZ value's text with its terminator, in the active code page. With data null, or too
// small (then ERROR_MORE_DATA), size says how many bytes it needs; ERROR_FILE_NOT_FOUND when
// there is no such value.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has, as on Windows), with its
// values; ERROR_FILE_NOT_FOUND when it is absent. Written as every change is, under the lock.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
