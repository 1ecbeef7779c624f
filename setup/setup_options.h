// The installer's settings for the whole run: the one process-wide SetupOptions, and the
// module instance handle every dialog is shown with.
#pragma once

#include <stdint.h>

#include "common/paths.h"
#include "common/windows_api.h"

struct SetupOptions {
    PathBuffer installDir;
    int32_t desktopShortcut;
    int32_t startMenuShortcut;
    int32_t programGroup;
    int32_t locationReady;
};

extern SetupOptions setupOptions;
extern HINSTANCE moduleInstance;

constexpr const char* kDefaultInstallDir = "C:\\Trawlix";
