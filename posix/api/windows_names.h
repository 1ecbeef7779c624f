// Windows' own rules for a file name: what its file system refuses in a name, and the names it
// reserves for devices. The POSIX file system enforces them; a package's member names obey them.
// Header-only and free of the seam, so the packer and both builds share it.
#pragma once

#include <ctype.h>
#include <stddef.h>
#include <string.h>

// True for a character that no Windows file name may hold: a control character, a separator, a
// drive colon, or a wildcard or redirection character.
inline bool IsRefusedInWindowsName(unsigned char c) {
    return c < 0x20 || strchr("<>:\"/\\|?*", c) != nullptr;
}

// True when the name's stem (before the first dot, trailing blanks dropped) is CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM0-9 or LPT0-9, in any letter case.
inline bool IsWindowsDeviceName(const char* name, size_t length) {
    size_t stem = 0;
    while (stem < length && name[stem] != '.')
        ++stem;
    while (stem > 0 && name[stem - 1] == ' ')
        --stem;
    char upper[8] = {};
    if (stem >= sizeof upper)
        return false;
    for (size_t i = 0; i < stem; ++i)
        upper[i] = char(toupper((unsigned char)name[i]));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (strcmp(upper, device) == 0)
            return true;
    return stem == 4 && (strncmp(upper, "COM", 3) == 0 || strncmp(upper, "LPT", 3) == 0) &&
           isdigit((unsigned char)upper[3]);
}
