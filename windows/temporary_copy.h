// A running program can't delete its own file on Windows, so the uninstaller runs from a copy of
// itself in the temporary folder, as other installers' uninstallers do.
#pragma once

#include <string>

#include "common/paths.h"

// In the uninstaller as the user started it: starts a copy of it in the temporary folder with
// copyArguments and /from=installDir, waits for it to end and gives its exit code in code. False
// (nothing left behind) when it can't be started, and the removal runs here instead.
bool RunTemporaryCopy(const char* installDir, const std::string& copyArguments, int* code);

// Moves the file of the uninstaller that waits for its copy out of the install directory, into
// the temporary folder, and has it removed at the next start of the system. Windows lets a
// running program's file be renamed on its volume, though not deleted.
bool MoveAsideUntilReboot(const char* path);

// Has the copy's own file removed at the next start of the system.
void RemoveCopyAtNextBoot();
