// Runs the POSIX build's uninstaller on the prefix named by WINEPREFIX, saying Yes: the Windows
// build's tests have it remove an installation that Wine made, links and registry included.
//   posix-reference-uninstall
#include <stdio.h>

#include "common/windows_api.h"
#include "posix/testing/test_hooks.h"
#include "uninstall/uninstall_driver.h"

int main() {
    SetDialogDriverForTesting([](TestDialog& dialog) {
        fprintf(stderr, "%s\n", dialog.title().c_str());
        dialog.ClickControl(IDOK);
    });
    return UninstallDriver(GetModuleHandleA(nullptr), nullptr);
}
