// Replacing a whole file so that readers see either the old contents or the new, never a part:
// the new contents go to a temporary file beside it, are flushed, and take its place by rename.
#pragma once

#include "posix/internal_header.h"

#include <stddef.h>

#include <string>

#include "posix/api/win_types.h"

// Writes size bytes as the file at hostPath; gives ERROR_SUCCESS or the Windows error, and on
// failure leaves whatever was at hostPath as it was and no temporary file behind. A writer killed
// before its rename leaves its temporary, which the next replacement in that directory removes.
DWORD ReplaceFileContents(const std::string& hostPath, const void* data, size_t size);
