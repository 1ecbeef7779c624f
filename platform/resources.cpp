/*
 * Finds no resource: lookup and loading give null, and the size is zero.
 */
#include "platform/module.h"

HRSRC FindResourceA(HMODULE, LPCSTR, LPCSTR) {
    return nullptr;
}
HGLOBAL LoadResource(HMODULE, HRSRC) {
    return nullptr;
}
LPVOID LockResource(HGLOBAL resourceData) {
    return resourceData;
}
DWORD SizeofResource(HMODULE, HRSRC) {
    return 0;
}
