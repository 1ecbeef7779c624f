// The Windows-style machine on this host: a Wine prefix, and the user its folders are for. Its
// root is $WINEPREFIX when set, else ~/.wine.
#pragma once

#include "posix/internal_header.h"

#include <string>

// The user the machine's folders are for: $USER, else the account's name, as Wine names the
// profile folder when it makes a prefix.
std::string UserName();

// Why this machine can't be used, found without making anything on it: a prefix that is not a
// folder or can't be written, one that is missing where it can't be made, a drive C: that is
// missing or no folder, or a user name that is not a valid folder name. Empty when it can be used.
std::string MachineProblem();

// The prefix's root directory, created with drive_c and the c: and z: links when missing.
std::string PrefixRoot();
// The same directory, as configured, whether it is there or not.
std::string ConfiguredPrefix();
