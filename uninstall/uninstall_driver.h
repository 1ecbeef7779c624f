#pragma once

#include "common/windows_api.h"

// The caption of the uninstaller's messages.
inline constexpr char kUninstallCaption[] = "Trawlix uninstall";

// The uninstaller's exit codes.
enum UninstallExit {
    kUninstallDone = 0,     // removed, or nothing was installed
    kUninstallPartial = 1,  // some of the product's things could not be removed
    kUninstallRefused = 2,  // a place it must not act on, or no dialog: nothing removed
    kUninstallDeclined = 3, // No in the confirmation: nothing removed
};

// Runs one removal: finds the installation (in fromDir when given), refuses the places it must
// not act on, asks, removes, and ends with a notice of what it kept. Gives the exit code.
int UninstallDriver(HINSTANCE instance, const char* fromDir);
