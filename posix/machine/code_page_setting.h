// The ANSI code page the machine is set to: value ACP of the key
// System\CurrentControlSet\Control\Nls\CodePage, which Wine writes from its locale. Read straight
// from the hive file, below the registry's stand-in, whose names are in that code page.
#pragma once

#include "posix/internal_header.h"

#include <string>

#include "posix/api/win_types.h"

// The code page prefix's system.reg names; 0 when the file, the key or the value is missing,
// unreadable, or not a number Windows would hold.
UINT MachineCodePage(const std::string& prefix);
