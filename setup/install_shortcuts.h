#pragma once

#include "setup/setup_options.h"

// Makes the links that options asks for, in this order: the Start Menu link, the Desktop link,
// then the program group folder with its six links, all pointing into installDir. Requires COM on
// this thread. The first link that can't be made is named, with its cause, through ShowError,
// and ends the step with false.
bool InstallShortcuts(const SetupOptions& options);
