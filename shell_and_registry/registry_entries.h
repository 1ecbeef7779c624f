#pragma once

#include <stdint.h>

#include <string>

// The uninstall entry's key under HKEY_LOCAL_MACHINE, and the product as the system's list of
// programs shows it: its one home in the code.
extern const char kUninstallKey[];
extern const char kDisplayName[];
extern const char kProductVersion[];
extern const char kPublisher[];

// Records the uninstall entry of HKEY_LOCAL_MACHINE: "DisplayName", the quoted "UninstallString"
// and "QuietUninstallString" (the same with /S), "DisplayIcon", "DisplayVersion", "Publisher",
// "InstallLocation", "EstimatedSize" (installedBytes in KiB, rounded up) and "NoModify" and
// "NoRepair" (1). Gives "" once every value is written, else the message that names the key or
// value that could not be and why; it stops at that one.
std::string RegisterUninstall(const char* installDir, uint64_t installedBytes);

// The Windows error of the failure RegisterUninstall last gave (ERROR_SUCCESS after a success).
long LastRegistryError();

// Records the application's path as the value "Default" of the AppPaths key. Windows refuses the
// key (its path begins with a backslash), so this writes nothing there, and says nothing.
void RegisterAppPath(const char* installDir);
