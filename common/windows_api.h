// The one seam between the installer and its platform.
//
// The installer calls Windows by its own names, arguments and results. On the Windows build this
// header is the Windows headers and nothing else; on the POSIX build it declares our stand-ins for
// exactly the operations and constants the installer uses, implemented under posix/.
//
// C stdio is used directly, except for opening: a Windows path has to be mapped before the host
// can open it, so every open goes through OpenStream.
#pragma once

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

// Opens a file by its Windows path with an fopen mode.
inline FILE* OpenStream(const char* path, const char* mode) {
    return fopen(path, mode);
}

// Windows has no desktop entries beside its links; the POSIX build writes XDG ones (see there).
inline void RemoveLinkDesktopEntries(const char*, const char*) {}
#else
#include "posix/api/win_types.h"
#include "posix/api/module.h"
#include "posix/api/kernel_object.h"
#include "posix/api/threads.h"
#include "posix/api/file_system.h"
#include "posix/api/mapped_file.h"
#include "posix/api/dialog_manager.h"
#include "posix/api/multi_byte.h"
#include "posix/api/com.h"
#include "posix/api/special_folders.h"
#include "posix/api/registry.h"
#include "posix/api/desktop_entries.h"
#endif
