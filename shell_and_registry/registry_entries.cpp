#include "shell_and_registry/registry_entries.h"

#include <string.h>

#include "common/paths.h"
#include "common/product_files.h"
#include "common/windows_api.h"

namespace {

void SetString(HKEY key, const char* name, const char* text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   DWORD(strlen(text) + 1));
}

} // namespace

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trawlix";
const char kDisplayName[] = "Trawlix - Web Spider";

void RegisterUninstall(const char* installDir) {
    PathBuffer uninstaller;
    PathBuffer command;
    // Formed before the key is opened, so a directory too long for them writes nothing at all.
    if (!JoinPath(uninstaller, installDir, kUninstallerFile) || !CopyPath(command, "\"") ||
        !AppendPath(command, uninstaller) || !AppendPath(command, "\""))
        return;
    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kUninstallKey, &key) != ERROR_SUCCESS)
        return;
    SetString(key, "DisplayName", kDisplayName);
    SetString(key, "UninstallString", command);
    RegCloseKey(key);
}

void RegisterAppPath(const char* installDir) {
    PathBuffer application;
    if (!JoinPath(application, installDir, kApplicationFile))
        return;
    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE,
                      "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppPaths",
                      &key) != ERROR_SUCCESS)
        return;
    SetString(key, "Default", application);
    RegCloseKey(key);
}
