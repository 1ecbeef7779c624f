/*
 * Starts COM for a thread, creates the one class it knows, the shell link, and converts UTF-8 text
 * to UTF-16. CoInitialize must succeed on a thread before CoCreateInstance works there, because
 * the flag they share is thread-local. Both consult ComFaults() first-hand, so a test can make
 * either fail.
 */
#include "platform/com.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/com_faults.h"
#include "platform/shell_link.h"
#include "platform/utf16.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {
thread_local bool comInitialized = false;
}

HRESULT CoInitialize(LPVOID) {
    // Only a failure code is passed on, and the thread then stays uninitialized.
    if (FAILED(ComFaults().initializeResult))
        return ComFaults().initializeResult;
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
    // The context is a bit mask, so other bits may accompany CLSCTX_INPROC_SERVER.
    if (!(clsid == CLSID_ShellLink) || (context & CLSCTX_INPROC_SERVER) == 0 ||
        ComFaults().shellLinkClassMissing)
        return REGDB_E_CLASSNOTREG;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    return CreateShellLink(iid, object);
}

LPVOID CoTaskMemAlloc(size_t size) {
    // malloc(0) may give null, which a caller would take for exhausted memory.
    return malloc(size != 0 ? size : 1);
}
void CoTaskMemFree(LPVOID memory) {
    free(memory);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR wide,
                        int wideCount) {
    // A failure below thus leaves an empty string in the buffer.
    if (wide != nullptr && wideCount > 0)
        wide[0] = 0;
    if ((codePage != CP_ACP && codePage != CP_UTF8) || (flags & ~DWORD(MB_ERR_INVALID_CHARS)) ||
        text == nullptr || length == 0 || length < -1 || wideCount < 0 ||
        (wideCount > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted too: "abc" gives 4, but 3 with a length of
    // 3, and then no terminator is written.
    size_t size = length == -1 ? strlen(text) + 1 : size_t(length);
    std::u16string converted;
    if (!Utf8ToUtf16(text, size, (flags & MB_ERR_INVALID_CHARS) != 0, &converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (converted.size() > size_t(0x7FFFFFFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = int(converted.size());
    if (wideCount == 0)
        return needed;
    if (needed > wideCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(wide, converted.data(), converted.size() * sizeof(WCHAR));
    return needed;
}
