// The one seam between the installer and its platform.
//
// The installer calls Windows by its own names, arguments and results. On the Windows build this
// header is the Windows headers and nothing else; on the POSIX build it declares our stand-ins for
// exactly the operations and constants the installer uses, implemented under platform/.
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
#else
#include "platform/api/win_types.h"
#include "platform/api/module.h"
#include "platform/api/threads.h"
#include "platform/api/file_system.h"
#include "platform/api/mapped_file.h"
#include "platform/api/dialogs.h"
#include "platform/api/text.h"
#include "platform/api/com.h"
#include "platform/api/shell.h"
#include "platform/api/registry.h"
#endif
