#include "windows/dll_search_path.h"

#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

typedef BOOL(WINAPI* SetDefaultDllDirectoriesProc)(DWORD);

} // namespace

void RestrictDllSearchPath() {
    // Looked up rather than imported: Vista and an unpatched Windows 7 lack it, and the import
    // would keep the installer from starting there at all.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC found =
        kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    if (found != nullptr) {
        auto setDefaultDllDirectories =
            reinterpret_cast<SetDefaultDllDirectoriesProc>(reinterpret_cast<void*>(found));
        if (setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
            return;
    }
    // Without it, at least the current directory leaves the search; the installer's own folder
    // stays in it, which is why the installer imports nothing but system DLLs.
    SetDllDirectoryA("");
}
