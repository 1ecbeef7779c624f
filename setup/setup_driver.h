#pragma once

#include "common/windows_api.h"

// Runs one installation from the integrity check to the completion dialog and gives the exit
// code, 0. Fatal errors during extraction or the saving of a link end the process with 1 instead.
int SetupDriver(HINSTANCE instance);
