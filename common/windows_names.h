// Names that Windows reserves for devices in every directory, with or without an extension.
#pragma once

#include <ctype.h>
#include <stddef.h>
#include <string.h>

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
