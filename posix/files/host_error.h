// The Windows error code for a host errno, as the stand-ins report failures.
#pragma once

#include "posix/internal_header.h"

#include "posix/api/win_types.h"

DWORD WindowsErrorOf(int error);
