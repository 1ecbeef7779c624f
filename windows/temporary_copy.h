// A running program can't delete its own file on Windows, so the uninstaller runs from a copy of
// itself in the temporary folder, as other installers' uninstallers do.
#pragma once

#include "common/paths.h"

// In the uninstaller as the user started it: starts a copy of it in the temporary folder, told
// the install directory and a handle to this process, whose end it waits for. True once the copy
// runs; false (nothing left behind) when it can't be started, and the removal runs here instead.
bool StartTemporaryCopy(const char* installDir);

// In the copy: true when the command line says it is one, with the install directory in
// fromDir, once the original has ended.
bool IsTemporaryCopy(const char* commandLine, PathBuffer fromDir);

// Has the copy's own file removed at the next start of the system.
void RemoveCopyAtNextBoot();
