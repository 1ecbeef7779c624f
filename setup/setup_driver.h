#pragma once

#include "common/windows_api.h"

// Runs one installation, as arguments (the command line after the program's name) ask, from the
// integrity check to the completion dialog, and gives the exit code of common/exit_codes.h. A
// failure during extraction ends the process with kExitFailed instead.
int SetupDriver(HINSTANCE instance, const char* arguments = "");
