// install-spine INSTALLER DIR: checks INSTALLER and extracts all of it into the existing host
// directory DIR exactly as the installer does once the dialogs are answered, and nothing else.
// $WINEPREFIX names the machine; DIR is reached through its drive that holds it.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include "package/extraction/extract.h"
#include "posix/api/module.h"
#include "posix/testing/test_hooks.h"
#include "posix/machine/drives.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: install-spine INSTALLER DIR\n");
        return 2;
    }
    char dir[PATH_MAX];
    if (realpath(argv[2], dir) == nullptr) {
        perror(argv[2]);
        return 2;
    }
    PrepareProcessHeap();
    std::string installDir = WindowsPathOf(dir);
    SetModuleFileForTesting(argv[1]);
    return VerifyAndExtractAll(installDir.c_str()) ? 0 : 1;
}
