// Shell special folders, as a Wine prefix lays them out for the current user ($USER, else the
// account's name): the Desktop is C:\users\<user>\Desktop, the Start Menu
// C:\users\<user>\AppData\Roaming\Microsoft\Windows\Start Menu, Programs its Programs subfolder.
#pragma once

#include "posix/api/com.h"

#pragma pack(push, 1)
typedef struct _SHITEMID {
    uint16_t cb;
    BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
    SHITEMID mkid;
} ITEMIDLIST;
#pragma pack(pop)
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_STARTMENU 0x000b
#define CSIDL_PROFILE 0x0028

// The folder's item-ID list, allocated with CoTaskMemAlloc; the folder, and any folder above it,
// is created when missing. A folder that is a symbolic link is followed, as Wine follows the
// Desktop link into the user's home. The list holds one item that carries the folder's Windows
// path, then the empty item that ends every list. E_INVALIDARG for another folder, and the
// Windows error as an HRESULT when the folder can't be made.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);

// Copies the Windows path that list names into the 260-byte path; FALSE, with path empty, for a
// list of no folder or a path that doesn't fit.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
#define SHGetPathFromIDList SHGetPathFromIDListA
