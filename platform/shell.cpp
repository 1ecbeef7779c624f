/*
 * Reports failure for special folders, clearing the caller's output before it returns.
 */
#include "platform/shell.h"

HRESULT SHGetSpecialFolderLocation(HWND, int, LPITEMIDLIST* list) {
    *list = nullptr;
    return E_FAIL;
}
BOOL SHGetPathFromIDListA(LPCITEMIDLIST, LPSTR path) {
    path[0] = '\0';
    return FALSE;
}
