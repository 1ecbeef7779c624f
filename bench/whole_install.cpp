// whole-install INSTALLER: the installer's whole run, from the integrity check to the completion
// dialog, with a user who accepts every default (the licence, C:\Trawlix, the links), on the
// machine $WINEPREFIX names. What a user waits for, for the benchmark to time beside its spine.
#include <stdio.h>

#include "common/windows_api.h"
#include "posix/testing/test_hooks.h"
#include "setup/setup_driver.h"
#include "tests/support/scripted_user.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: whole-install INSTALLER\n");
        return 2;
    }
    // The heap as the installer's own main sets it up.
    PrepareProcessHeap();
    SetModuleFileForTesting(argv[1]);
    ScriptedUser user;
    user.AcceptingEveryDefault();
    user.Install();
    int code = SetupDriver(GetModuleHandleA(nullptr));
    if (code != 0 || !user.finished()) {
        fprintf(stderr, "whole-install: the run ended with %d after %zu dialogs\n", code,
                user.seen().size());
        return code != 0 ? code : 3;
    }
    return 0;
}
