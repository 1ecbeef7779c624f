#pragma once

#include "common/windows_api.h"
#include "common/exit_codes.h"

// The caption of the uninstaller's messages.
inline constexpr char kUninstallCaption[] = "Trawlix uninstall";

// The uninstaller's exit codes: the installer's table, as a removal meets it.
enum UninstallExit {
    kUninstallDone = kExitDone,             // removed, or nothing was installed
    kUninstallPartial = kExitFailed,        // some of the product's things could not be removed
    kUninstallDeclined = kExitCancelled,    // No in the confirmation: nothing removed
    kUninstallRefused = kExitCouldNotStart, // a place it must not act on, or no dialog
};

// Runs one removal: finds the installation (in fromDir when given), refuses the places it must
// not act on, asks, removes, and ends with a notice of what it kept. A silent run (runLog) asks
// nothing and tells what it kept on stderr. Gives the exit code.
int UninstallDriver(HINSTANCE instance, const char* fromDir);
