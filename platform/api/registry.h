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

#include "platform/api/win_types.h"

#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)
#define REG_SZ 1

#define ERROR_NOACCESS 998L
#define ERROR_BADDB 1009L

// Creates the key with any missing keys on its path, or opens it; names match without regard to
// case and new ones keep the case given. As Wine does, a subkey beginning with a backslash gives
// ERROR_BAD_PATHNAME and creates nothing, and empty components are skipped. A system.reg that is
// not a Wine registry file gives ERROR_BADDB and is left as it is.
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// Only REG_SZ (anything else: ERROR_INVALID_PARAMETER). The size counts the terminating NUL; as
// Wine does, a terminator left out of the size is added, NULs inside are kept, and a size of 0
// stores empty data. The text is in the machine's ANSI code page.
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegCloseKey(HKEY key);
