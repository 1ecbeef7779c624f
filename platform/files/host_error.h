// The Windows error code for a host errno, as the stand-ins report failures.
#pragma once

#include "platform/internal_header.h"

#include "platform/api/win_types.h"

DWORD WindowsErrorOf(int error);
