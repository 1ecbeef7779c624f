// Installs the package of an installer file the way the POSIX build does, with the dialogs'
// default choices and without showing them, into the prefix named by WINEPREFIX. The Windows
// build's tests install the same file under Wine and compare the two machines.
//   posix-reference-install INSTALLER
#include <stdio.h>

#include "common/paths.h"
#include "common/windows_api.h"
#include "desktop/registry_entries.h"
#include "desktop/shortcuts.h"
#include "package/extract.h"
#include "package/verify_package.h"
#include "platform/testing.h"
#include "setup/setup_options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: posix-reference-install INSTALLER\n");
        return 2;
    }
    SetModuleFileForTesting(argv[1]);
    CopyPath(setupOptions.installDir, kDefaultInstallDir);
    FILE* package = VerifyPackage();
    if (package == nullptr)
        return 2;
    if (CreateDirectoryA(setupOptions.installDir, nullptr) != 1) {
        fprintf(stderr, "posix-reference-install: cannot create %s\n", setupOptions.installDir);
        return 2;
    }
    ExtractAll(package, setupOptions.installDir);
    if (CoInitialize(nullptr) != 0)
        return 2;
    InstallShortcuts(setupOptions);
    RegisterUninstall(setupOptions.installDir);
    RegisterAppPath(setupOptions.installDir);
    return 0;
}
