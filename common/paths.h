// Paths: NUL-terminated 8-bit strings in the active code page, each in a MAX_PATH buffer, so at
// most 259 characters. A path that would not fit is refused, never cut or overrun.
#pragma once

#include "common/windows_api.h"

typedef char PathBuffer[MAX_PATH];

// Fills path with dir, one backslash and name. No backslash is trimmed or added beyond that one,
// so "C:\" and "readme.txt" give "C:\\readme.txt". Returns false, with path left empty, when the
// result would need more than 259 characters.
bool JoinPath(PathBuffer path, const char* dir, const char* name);

// Copies text into path; false, with path left empty, when it is longer than 259 characters.
bool CopyPath(PathBuffer path, const char* text);

// Appends tail to path; false, with path unchanged, when the result would not fit.
bool AppendPath(PathBuffer path, const char* tail);
