#include "shell_and_registry/registry_entries.h"

#include <string.h>

#include "common/paths.h"
#include "common/product_files.h"
#include "common/windows_api.h"
#include "common/failure_reason.h"

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trawlix";
const char kDisplayName[] = "Trawlix - Web Spider";
const char kProductVersion[] = "1.0";
const char kPublisher[] = "The Trawlix developers";

namespace {

LONG lastError = ERROR_SUCCESS;

struct Value {
    const char* name;
    DWORD type;
    std::string text; // REG_SZ
    DWORD number;     // REG_DWORD
};

LONG Write(HKEY key, const Value& value) {
    if (value.type == REG_DWORD) {
        BYTE bytes[4] = {BYTE(value.number), BYTE(value.number >> 8), BYTE(value.number >> 16),
                         BYTE(value.number >> 24)};
        return RegSetValueExA(key, value.name, 0, REG_DWORD, bytes, sizeof bytes);
    }
    return RegSetValueExA(key, value.name, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.text.c_str()),
                          DWORD(value.text.size() + 1));
}

std::string Failure(LONG error, const std::string& what) {
    lastError = error;
    return what + " could not be written: " + ReasonOf(DWORD(error)) + ".";
}

} // namespace

std::string RegisterUninstall(const char* installDir, uint64_t installedBytes) {
    lastError = ERROR_SUCCESS;
    std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey;
    PathBuffer uninstaller;
    PathBuffer application;
    // Formed before the key is opened, so a directory too long for them writes nothing at all.
    if (!JoinPath(uninstaller, installDir, kUninstallerFile) ||
        !JoinPath(application, installDir, kApplicationFile))
        return Failure(ERROR_FILENAME_EXCED_RANGE, "The uninstall entry " + key);
    std::string command = std::string("\"") + uninstaller + "\"";
    uint64_t kib = (installedBytes + 1023) / 1024;
    const Value values[] = {
        {"DisplayName", REG_SZ, kDisplayName, 0},
        {"UninstallString", REG_SZ, command, 0},
        {"QuietUninstallString", REG_SZ, command + " /S", 0},
        {"DisplayIcon", REG_SZ, application, 0},
        {"DisplayVersion", REG_SZ, kProductVersion, 0},
        {"Publisher", REG_SZ, kPublisher, 0},
        {"InstallLocation", REG_SZ, installDir, 0},
        {"EstimatedSize", REG_DWORD, "", DWORD(kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : kib)},
        {"NoModify", REG_DWORD, "", 1},
        {"NoRepair", REG_DWORD, "", 1},
    };
    HKEY opened;
    LONG status = RegCreateKeyA(HKEY_LOCAL_MACHINE, kUninstallKey, &opened);
    if (status != ERROR_SUCCESS)
        return Failure(status, "The uninstall entry " + key);
    for (const Value& value : values) {
        status = Write(opened, value);
        if (status != ERROR_SUCCESS) {
            RegCloseKey(opened);
            return Failure(status, std::string("The value ") + value.name + " of " + key);
        }
    }
    RegCloseKey(opened);
    return "";
}

long LastRegistryError() {
    return lastError;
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
    RegSetValueExA(key, "Default", 0, REG_SZ, reinterpret_cast<const BYTE*>(application),
                   DWORD(strlen(application) + 1));
    RegCloseKey(key);
}
