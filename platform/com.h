// COM: apartment start-up, object creation, the task allocator, and the two shell-link
// interfaces the installer uses. Interfaces are reference-counted objects, as on Windows.
#pragma once

#include "platform/win_types.h"

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID, IID, CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(REFGUID a, REFGUID b) {
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

#define CLSCTX_INPROC_SERVER 0x1
#define CP_ACP 0

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual UINT AddRef() = 0;
    virtual UINT Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// A shell link: a target and a description, saved through its IPersistFile.
struct IShellLinkA : IUnknown {
    virtual HRESULT SetPath(LPCSTR file) = 0;
    virtual HRESULT SetDescription(LPCSTR name) = 0;

protected:
    ~IShellLinkA() = default;
};

struct IPersistFile : IUnknown {
    // Writes the object to fileName (UTF-16); remember makes it the object's current file.
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;

protected:
    ~IPersistFile() = default;
};

extern const CLSID CLSID_ShellLink;
extern const IID IID_IUnknown;
extern const IID IID_IShellLinkA;
extern const IID IID_IPersistFile;

HRESULT CoInitialize(LPVOID reserved);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);
LPVOID CoTaskMemAlloc(size_t size);
void CoTaskMemFree(LPVOID memory);

// Converts text in the active code page (UTF-8 on this platform) to UTF-16, terminator
// included when length is -1; returns the code units written, 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR wide,
                        int wideCount);
