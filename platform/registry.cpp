/*
 * Refuses the registry calls with fixed error codes; creating a key also gives a null handle.
 */
#include "platform/registry.h"

LONG RegCreateKeyA(HKEY, LPCSTR, PHKEY result) {
    *result = nullptr;
    return ERROR_ACCESS_DENIED;
}
LONG RegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) {
    return ERROR_INVALID_HANDLE;
}
LONG RegCloseKey(HKEY) {
    return ERROR_INVALID_HANDLE;
}
