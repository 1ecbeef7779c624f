// Whether a Wine server runs on a prefix. The server holds the prefix's registry in memory and
// writes it over the files when it ends, so what is written to them meanwhile would be lost.
#pragma once

#include "posix/internal_header.h"

#include <string>

// Looks where Wine keeps the server's directory for the prefix (named after the prefix
// directory's device and inode: /run/user/<uid>/wine, the temporary directory named in the
// prefix's "wineserver" file, or /tmp/.wine-<uid>) for a lock file that a live server holds.
bool WineServerRunning(const std::string& prefix);
