#pragma once

// The uninstall entry's key under HKEY_LOCAL_MACHINE, and the product's name it shows.
extern const char kUninstallKey[];
extern const char kDisplayName[];

// Records the uninstall entry of HKEY_LOCAL_MACHINE: "DisplayName" and the quoted
// "UninstallString". A key that can't be made, or data that doesn't fit, is skipped silently.
void RegisterUninstall(const char* installDir);

// Records the application's path as the value "Default" of the AppPaths key, as above.
void RegisterAppPath(const char* installDir);
