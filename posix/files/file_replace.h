// Replacing a whole file of the machine through host/replace_file.h, with the Windows error of a
// failure.
#pragma once

#include "posix/internal_header.h"

#include <stddef.h>

#include <string>

#include "posix/api/win_types.h"

// Writes size bytes as the file at hostPath, which keeps the permissions and owner of the file it
// replaces; gives ERROR_SUCCESS or the Windows error, and on failure leaves whatever was at
// hostPath as it was and no temporary file behind. The contents replaced are safe from a crash
// of the machine too: their replacement reaches the disk before it takes their place.
DWORD ReplaceFileContents(const std::string& hostPath, const void* data, size_t size);
