#pragma once

#include "setup/setup_options.h"

// Makes the links that options asks for, in this order: the Start Menu link, the Desktop link,
// then the program group folder with its six links, all pointing into installDir. Requires COM on
// this thread. A link that can't be made is skipped; a failed save ends the process with 1.
void InstallShortcuts(const SetupOptions& options);
