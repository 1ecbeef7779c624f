// Runs the POSIX build's whole installation of an installer file with the default choices: each
// dialog is taken by its positive button, as a user who only presses Enter would. The machine is
// the prefix named by WINEPREFIX. The Windows build's tests install the same file under Wine and
// compare the two machines.
//   posix-reference-install INSTALLER
#include <stdio.h>

#include "common/windows_api.h"
#include "platform/test_hooks.h"
#include "setup/setup_driver.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: posix-reference-install INSTALLER\n");
        return 2;
    }
    SetModuleFileForTesting(argv[1]);
    SetDialogDriverForTesting([](TestDialog& dialog) {
        fprintf(stderr, "%s\n", dialog.title().c_str());
        dialog.ClickControl(IDOK);
    });
    return SetupDriver(GetModuleHandleA(nullptr));
}
