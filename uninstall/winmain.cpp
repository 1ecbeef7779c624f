#include "common/windows_api.h"
#include "uninstall/uninstall_driver.h"

#ifdef _WIN32
#include <string.h>

#include "common/product_files.h"
#include "uninstall/installation.h"
#include "windows/dll_search_path.h"
#include "windows/temporary_copy.h"
#else
#include <string>
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
#ifdef _WIN32
    RestrictDllSearchPath();
    PathBuffer fromDir;
    if (IsTemporaryCopy(commandLine, fromDir)) {
        int code = UninstallDriver(instance, fromDir);
        RemoveCopyAtNextBoot();
        return code;
    }
    // Only the installed uninstaller has a file of the product's to let go of.
    PathBuffer self;
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    const char* name = length > 0 && length < MAX_PATH ? strrchr(self, '\\') : nullptr;
    if (name != nullptr && SameText(name + 1, kUninstallerFile)) {
        self[name - self] = '\0';
        if (StartTemporaryCopy(self))
            return 0;
    }
#else
    (void)commandLine;
#endif
    return UninstallDriver(instance, nullptr);
}

#ifndef _WIN32
// A machine it can't look at is a place the uninstaller must not act on: nothing was removed.
int MachineUnusable(const char* problem) {
    std::string text = std::string(problem) + "\nNothing was removed.";
    MessageBoxA(nullptr, text.c_str(), kUninstallCaption, MB_OK);
    return kUninstallRefused;
}
#endif
