#include "common/windows_api.h"
#include "uninstall/uninstall_driver.h"

#ifdef _WIN32
#include <string.h>

#include "common/product_files.h"
#include "uninstall/installation.h"
#include "windows/dll_search_path.h"
#include "windows/temporary_copy.h"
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
