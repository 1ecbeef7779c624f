// The machine's registry: HKEY_LOCAL_MACHINE is the prefix's system.reg, in Wine's own format.
#pragma once

#include "platform/win_types.h"

#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)
#define REG_SZ 1

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegCloseKey(HKEY key);
