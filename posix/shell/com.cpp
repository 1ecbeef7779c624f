#include "posix/api/com.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "posix/shell/com_faults.h"
#include "posix/shell/shell_link.h"
#include "posix/text/utf16.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

const ComFaults* comFaults = nullptr;

namespace {
thread_local bool comInitialized = false;
}

HRESULT CoInitialize(LPVOID) {
    if (FAILED(InjectedInitializeResult()))
        return InjectedInitializeResult();
    if (comInitialized)
        return S_FALSE;
    comInitialized = true;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (!comInitialized)
        return CO_E_NOTINITIALIZED;
    if (!(clsid == CLSID_ShellLink) || (context & CLSCTX_INPROC_SERVER) == 0 ||
        ShellLinkClassWithheld())
        return REGDB_E_CLASSNOTREG;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    return CreateShellLink(iid, object);
}

LPVOID CoTaskMemAlloc(size_t size) {
    return malloc(size != 0 ? size : 1);
}
void CoTaskMemFree(LPVOID memory) {
    free(memory);
}
