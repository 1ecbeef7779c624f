// Windows' rule for the name of a file or folder: what its file system refuses in a name, and the
// names it keeps for devices. The installer's member names, the POSIX build's paths and user name,
// and the packer all obey it. Header-only and free of the seam, so both builds and the tools share
// it.
#pragma once

#include <ctype.h>
#include <stddef.h>
#include <string.h>

// True when the name's stem (before the first dot, trailing blanks dropped) is CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM1-9 or LPT1-9, in any letter case. COM0 and LPT0 are ordinary names:
// Windows opens no device for them, whatever older documentation listed.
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
           upper[3] >= '1' && upper[3] <= '9';
}

// True when Windows lets a file or folder have this name (length bytes, in any 8-bit encoding
// that keeps ASCII): not empty, no control character, separator, drive colon, wildcard or
// redirection character (<>:"/\|?*), not ending in a dot or blank (so neither . nor ..), and not
// a device name.
inline bool IsWindowsFileName(const char* name, size_t length) {
    if (length == 0 || name[length - 1] == '.' || name[length - 1] == ' ')
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || strchr("<>:\"/\\|?*", c) != nullptr)
            return false;
    }
    return !IsWindowsDeviceName(name, length);
}
