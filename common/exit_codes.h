// The exit codes of the installer and the uninstaller, the same on both builds, with dialogs or
// silent, so a script can tell what a run did.
#pragma once

enum ExitCode {
    kExitDone = 0,           // installed (removed): all of it
    kExitFailed = 1,         // failed after something was written (removed)
    kExitCancelled = 2,      // the user cancelled (declined, said No): nothing written
    kExitCouldNotStart = 3,  // a damaged installer, an unusable machine, no way to show dialogs,
                             // a place it must not act on: nothing written
    kExitBadCommandLine = 4, // an unknown switch or one without its value: nothing written
};
