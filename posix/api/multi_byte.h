// Conversions between the installer's 8-bit text and UTF-16, as kernel32 gives them.
#pragma once

#include "posix/api/win_types.h"

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x8

// Converts text in the machine's ANSI code page (CP_ACP) or in UTF-8 (CP_UTF8) to UTF-16,
// terminator included when length is -1; returns the code units written (needed, when wideCount
// is 0), 0 on failure: ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER, or
// ERROR_NO_UNICODE_TRANSLATION for malformed UTF-8 with MB_ERR_INVALID_CHARS (else it becomes
// U+FFFD). On failure a nonempty
// buffer is left holding an empty string, so a caller that doesn't check never reads past it.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR wide,
                        int wideCount);
