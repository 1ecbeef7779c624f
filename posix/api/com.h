// COM: apartment start-up, object creation, the task allocator, and the two shell-link
// interfaces the installer uses. Interfaces are reference-counted objects, as on Windows.
#pragma once

#include "posix/api/win_types.h"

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

#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual UINT AddRef() = 0;
    virtual UINT Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// A shell link: a target and a description, saved through its IPersistFile.
#define SLGP_RAWPATH 0x4
#define STGM_READ 0x00000000L

struct IShellLinkA : IUnknown {
    // The target as it was set or loaded; S_FALSE with an empty text when there is none.
    virtual HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data, DWORD flags) = 0;
    virtual HRESULT SetPath(LPCSTR file) = 0;
    virtual HRESULT SetDescription(LPCSTR name) = 0;

protected:
    ~IShellLinkA() = default;
};

struct IPersistFile : IUnknown {
    // Reads the link file fileName (UTF-16); E_FAIL when it is no shell link this layer reads.
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
    // Writes the object to fileName (UTF-16); remember makes it the object's current file.
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;

protected:
    ~IPersistFile() = default;
};

extern const CLSID CLSID_ShellLink;
extern const IID IID_IUnknown;
extern const IID IID_IShellLinkA;
extern const IID IID_IPersistFile;

// S_OK, or S_FALSE when COM is already initialised on this thread.
HRESULT CoInitialize(LPVOID reserved);
// The one class here is CLSID_ShellLink; CO_E_NOTINITIALIZED before CoInitialize on this thread.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);
LPVOID CoTaskMemAlloc(size_t size);
void CoTaskMemFree(LPVOID memory);
